// The batch dialog's form: one schema for the three modes (the mode and scope decide which fields count), the
// body it sends and how the result reads.
import { z } from 'zod'
import type { BatchBody, BatchResult, GameAccount } from '../api'

export type BatchMode = 'edit' | 'price' | 'tags'
export const CLEAR_TAG = '__clear__'

export const batchForm = z
  .object({
    mode: z.enum(['edit', 'price', 'tags']),
    scope: z.enum(['rows', 'tag']),
    distributionTagId: z.string(),
    distributionTagIds: z.array(z.string()),
    priceMode: z.enum(['set', 'add', 'percent']),
    priceValue: z.string(),
    tagMode: z.enum(['add', 'remove', 'set']),
    tagIds: z.array(z.string()),
  })
  .superRefine((v, ctx) => {
    const problem = (path: string, message: string) => ctx.addIssue({ code: 'custom', path: [path], message })
    if (v.mode === 'edit' && v.distributionTagId === '') problem('distributionTagId', '请选择分发标签')
    if (v.mode === 'price') {
      if (v.scope === 'tag' && v.distributionTagIds.length === 0) problem('distributionTagIds', '请选择分发标签')
      const value = v.priceValue.trim()
      if (value === '') problem('priceValue', '请填写数值')
      else if (!/^-?\d+(\.\d{1,2})?$/.test(value) || (v.priceMode === 'set' && value.startsWith('-')))
        problem(
          'priceValue',
          v.priceMode === 'set' ? '请输入不小于 0 的金额，最多两位小数' : '请输入数字，最多两位小数',
        )
    }
    if (v.mode === 'tags' && v.tagMode !== 'set' && v.tagIds.length === 0) problem('tagIds', '请选择账号标签')
  })
export type BatchFormValues = z.input<typeof batchForm>

export function initialBatchValues(mode: BatchMode, rows: number): BatchFormValues {
  return {
    mode,
    scope: rows > 0 ? 'rows' : 'tag',
    distributionTagId: '',
    distributionTagIds: [],
    priceMode: 'set',
    priceValue: '',
    tagMode: 'add',
    tagIds: [],
  }
}

export function batchBody(values: z.output<typeof batchForm>, rows: readonly GameAccount[]): BatchBody {
  const items = rows.map((row) => ({ id: row.id, version: row.version }))
  if (values.mode === 'price') {
    const priceChange = { mode: values.priceMode, value: values.priceValue.trim() }
    return values.scope === 'tag'
      ? { distributionTagIds: values.distributionTagIds, priceChange }
      : { items, priceChange }
  }
  if (values.mode === 'tags') return { items, tagIds: values.tagIds, tagMode: values.tagMode }
  return { items, distributionTagId: values.distributionTagId === CLEAR_TAG ? '' : values.distributionTagId }
}

export interface BatchSummary {
  headline: string
  failures: { number: string; reason: string }[]
}

export function summariseBatch(result: BatchResult): BatchSummary {
  if (result.items.length === 0) return { headline: '所选分发标签下没有可改价的账号', failures: [] }
  const ok = result.items.filter((item) => item.success).length
  const failed = result.items.length - ok
  return {
    headline: `成功 ${ok} 个${failed > 0 ? `，失败 ${failed} 个` : ''}`,
    failures: result.items
      .filter((item) => !item.success)
      .map((item) => ({ number: item.number || item.id, reason: item.reason || '修改失败' })),
  }
}
