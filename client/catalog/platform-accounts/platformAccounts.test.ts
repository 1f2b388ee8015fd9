import { describe, expect, it } from 'vitest'
import { recordCell, recordSummary, resetDescription, resetDone } from './platformAccounts'

const none = { listingCount: 0, taskCount: 0, profileScreenshotCount: 0, activeTaskCount: 0 }

describe('the record summary of a tenant account', () => {
  it.each([
    [none, '—', '—'],
    [{ ...none, listingCount: 2 }, '店铺记录 2', '店铺记录 2'],
    [{ ...none, profileScreenshotCount: 3 }, '平台资料截图 3', '平台资料截图 3'],
    [
      { listingCount: 1, taskCount: 4, profileScreenshotCount: 2, activeTaskCount: 1 },
      '店铺记录 1 · 任务 4 · 平台资料截图 2',
      '店铺记录 1 · 任务 4 · 平台资料截图 2（进行中任务 1）',
    ],
  ])('%o reads %s', (row, summary, cell) => {
    expect(recordSummary(row)).toBe(summary)
    expect(recordCell(row)).toBe(cell)
  })
})

describe('the reset texts', () => {
  it('say there is nothing when the summary is empty, else what there is', () => {
    expect(resetDescription(none)).toContain('；当前没有店铺记录、任务和平台资料截图。账号、密码')
    expect(resetDescription({ ...none, taskCount: 2 })).toContain('；当前有 任务 2。账号、密码')
  })

  it.each([
    [
      { listings: 2, screenshots: 1, clearTasks: true, tasks: 3 },
      '已复位A00007，删除店铺记录 2 条、截图 1 张，清空任务 3 条',
    ],
    [{ listings: 0, screenshots: 0, clearTasks: false, tasks: 0 }, '已复位A00007，删除店铺记录 0 条、截图 0 张'],
  ])('after %o: %s', (answer, message) => {
    expect(resetDone('A00007', answer)).toBe(message)
  })
})
