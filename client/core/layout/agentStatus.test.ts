import { describe, expect, it } from 'vitest'
import type { AgentStatus } from './api'
import { agentView } from './agentStatus'

describe('agent texts', () => {
  it.each([
    [
      'online',
      { agent: { online: true, deviceName: 'PC-1' }, required: true },
      false,
      false,
      ['在线', 'online', undefined],
    ],
    [
      'offline with tasks waiting',
      { agent: { online: false }, required: true },
      false,
      false,
      ['离线', 'warning', '平台任务等待登录机上线后执行'],
    ],
    [
      'offline with nothing waiting',
      { agent: { online: false }, required: false },
      false,
      false,
      ['离线', 'idle', undefined],
    ],
    ['never seen', { agent: null }, false, false, ['未上线', 'idle', undefined]],
    [
      'platform, offline',
      { agent: { online: false } },
      true,
      false,
      ['离线', 'warning', '平台同步任务排队等待平台登录机上线后执行'],
    ],
    [
      'platform, catalogue queued',
      { agent: null, queued: true },
      true,
      false,
      ['未上线', 'warning', '平台同步任务排队等待平台登录机上线后执行，游戏目录同步已排队'],
    ],
    ['reading', null, false, true, ['读取中', 'idle', undefined]],
    ['unknown', null, true, false, ['未知', 'idle', undefined]],
  ] as const)('%s', (_name, status, platform, reading, [state, tone, warning]) => {
    const view = agentView(status as AgentStatus | null, platform, reading)
    expect([view.state, view.tone, view.warning]).toEqual([state, tone, warning])
    expect(view.name).toBe(platform ? '平台登录机' : '登录机')
  })
})
