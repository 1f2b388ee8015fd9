// The account page's rules as tables of cases: the status encoding, links adopted into a tab, per-tab
// normalisation, stored filters, the controller mapping, the command box's ranges and suggestions, the cell rules
// and the row actions, the batch form and the export fields.
import { describe, expect, it } from 'vitest'
import type { FilterItem, FilterSchema } from '@/core/filters'
import type { GameAccount } from '../api'
import { batchBody, batchForm, initialBatchValues, summariseBatch } from './batch'
import {
  allowedActions,
  cooldownText,
  countdown,
  createPasswordCache,
  expectedProfit,
  margin,
  marginTone,
  menuActions,
  primaryAction,
  stockAge,
  type RowContext,
} from './cells'
import { fittingPills, moveHighlight, parseRange, suggestionsFor } from './command'
import { fieldsParameter, previewWidth } from './exporting'
import { attributeFilterSchemas, serverOptions } from './filters'
import {
  adoptableFilters,
  controllerStateOf,
  decodeStatuses,
  encodeStatuses,
  filtersFromController,
  filtersStorageKey,
  normalizeFilters,
  readStoredFilters,
  resolveTab,
  visibleTab,
} from './tabs'
import { emptyLists } from '@/core/references'

describe('the status filter', () => {
  it.each([
    [['待上架', '已上架', '出售中', '已售出', '售后中', '问题号', '作废号'], 'all'],
    [[], 'none'],
    [['作废号', '待上架'], '待上架,作废号'],
    [['bogus', '已上架'], '已上架'],
  ])('encodes %j as %s', (chosen, encoded) => expect(encodeStatuses(chosen)).toBe(encoded))

  it.each([
    [undefined, ['待上架', '已上架', '出售中']],
    ['all', ['待上架', '已上架', '出售中', '已售出', '售后中', '问题号', '作废号']],
    ['none', []],
    ['作废号,bogus,待上架', ['待上架', '作废号']],
  ])('decodes %s', (value, statuses) => expect(decodeStatuses(value)).toEqual(statuses))
})

describe('arriving by a link', () => {
  it.each([
    ['statuses of the stock tab', { status: '待上架', accountStatus: '正常' }, undefined, 'manage'],
    ['a problem account lands on recovery', { accountStatus: '问题号' }, undefined, 'recovery'],
    ['a sold status only recovery holds', { statuses: '已售出' }, undefined, 'recovery'],
    ['no statuses named', { q: 'abc' }, undefined, 'manage'],
    ['the tab the link names wins', { status: '已售出' }, 'manage', 'manage'],
    ['an unknown tab', {}, 'sales-report', 'manage'],
    ['nothing at all', {}, undefined, 'manage'],
  ])('%s', (_name, adopted, queryTab, tab) => expect(resolveTab(queryTab, adopted)).toBe(tab))

  it('adopts only filter keys with text values, attribute families included', () => {
    expect(
      adoptableFilters({
        status: '待上架',
        accountStatus: '正常',
        tab: 'manage',
        accountId: 'x',
        minCost: '1',
        'attribute.lv_1': '3',
        'attribute.bad id': '3',
        q: '  ',
        gameId: ['a', 'b'],
      }),
    ).toEqual({ status: '待上架', accountStatus: '正常', 'attribute.lv_1': '3' })
  })

  it('switches a user without the recovery key to the stock tab', () => {
    expect(visibleTab('recovery', () => false)).toBe('manage')
    expect(visibleTab('recovery', (key) => key === 'account.recovery-view')).toBe('recovery')
  })
})

describe("normalising a tab's filters", () => {
  it.each([
    ['stock tab keeps a single status it offers', 'manage', { status: '待上架' }, { status: '待上架' }],
    ['stock tab narrows statuses to its own', 'manage', { statuses: '待上架,已售出' }, { statuses: '待上架' }],
    ['stock tab falls back to all of its own', 'manage', { statuses: '已售出' }, { statuses: '待上架,已上架' }],
    ['a status the tab lacks becomes its statuses', 'manage', { status: '作废号' }, { statuses: '待上架,已上架' }],
    [
      'recovery adds its view and default sort and keeps the settle status',
      'recovery',
      { recoverySettleStatus: '待结算', afterSale: '1' },
      { recoverySettleStatus: '待结算', view: 'recovery', sortBy: 'acquiredAt', statuses: '待上架,已上架,出售中' },
    ],
    [
      'stock tab drops recovery-only keys',
      'manage',
      { view: 'recovery', recoverySettleStatus: '待结算', sortBy: 'number' },
      { sortBy: 'number', statuses: '待上架,已上架' },
    ],
  ] as const)('%s', (_name, tab, stored, expected) => {
    expect(normalizeFilters(tab, { ...stored })).toEqual(expected)
  })
})

describe('stored filters', () => {
  it('keys them by workspace, tenant, user and tab', () => {
    const owner = { workspaceKind: 'tenant', tenantId: 't1', userId: 'u1', actorId: 'a1', username: 'wang' }
    expect(filtersStorageKey(owner, 'manage')).toBe('account-filters:tenant:t1:u1')
    expect(filtersStorageKey({ ...owner, userId: undefined }, 'recovery')).toBe('account-filters:tenant:t1:a1:recovery')
  })
  it.each([
    ['{"q":"x","n":1,"e":""}', { q: 'x' }],
    ['[1,2]', {}],
    ['not json', {}],
    [null, {}],
  ])('reads %s', (text, filters) => {
    expect(readStoredFilters({ getItem: () => text }, 'k')).toEqual(filters)
  })
})

describe('the filter controller and the stored filters', () => {
  it('groups attribute keys and leaves status out', () => {
    expect(controllerStateOf({ q: 'a', status: '待上架', 'attribute.lv': '3', 'attributeMin.hp': '1' })).toEqual({
      q: 'a',
      attribute: { lv: '3' },
      attributeMin: { hp: '1' },
      attributeMax: {},
    })
  })
  it('flattens attributes back and keeps the current status', () => {
    const previous = { gameId: 'g1', status: '待上架' }
    expect(
      filtersFromController(
        { gameId: 'g1', q: 'x', minPrice: 10, attribute: { lv: '3', empty: '' }, attributeMin: {} },
        previous,
      ),
    ).toEqual({ gameId: 'g1', q: 'x', minPrice: '10', 'attribute.lv': '3', status: '待上架' })
  })
  it("drops the old game's type, server and attributes when the game changes", () => {
    const previous = { gameId: 'g1', accountType: 'QQ', serverId: 's1', 'attribute.lv': '3' }
    expect(
      filtersFromController({ gameId: 'g2', accountType: 'QQ', serverId: 's1', attribute: { lv: '3' } }, previous),
    ).toEqual({ gameId: 'g2' })
    expect(filtersFromController({ gameId: 'g2', accountType: 'WX' }, previous)).toEqual({
      gameId: 'g2',
      accountType: 'WX',
    })
  })
})

describe('the command box', () => {
  it.each([
    ['100-500', { start: 100, end: 500 }],
    ['100~500', { start: 100, end: 500 }],
    ['100～500', { start: 100, end: 500 }],
    ['100到500', { start: 100, end: 500 }],
    ['100 至 500', { start: 100, end: 500 }],
    ['100+', { start: 100 }],
    ['-500', { end: 500 }],
    ['100-', { start: 100 }],
    ['12.5-20', { start: 12.5, end: 20 }],
    ['500-100', undefined],
    ['abc', undefined],
    ['-', undefined],
    ['1-2-3', undefined],
  ])('reads %s as a range', (text, range) => expect(parseRange(text)).toEqual(range))

  const item = (schema: FilterSchema, label: string, options: { label: string; value: string }[] = []): FilterItem => ({
    key: label,
    fields: schema.fields ?? [schema.field as string],
    label,
    options,
    loading: false,
    schema,
  })
  const price = item({ type: 'number-range', fields: ['minPrice', 'maxPrice'], label: '报价' }, '报价')
  const cost = item({ type: 'number-range', fields: ['minCost', 'maxCost'], label: '回收价' }, '回收价')
  const game = item(
    {
      type: 'cascader',
      fields: ['gameId', 'accountType'],
      label: '游戏',
      options: () => [
        {
          label: '王者荣耀',
          value: 'g1',
          field: 'gameId',
          children: [{ label: '安卓QQ', value: 'QQ', field: 'accountType' }],
        },
        { label: '和平精英', value: 'g2', field: 'gameId' },
      ],
    },
    '游戏',
  )
  const realName = item({ type: 'select', field: 'realNameStatus', label: '实名状态', options: [] }, '实名状态', [
    { label: '可二次', value: '可二次' },
    { label: '不可二次', value: '不可二次' },
  ])

  it('offers a typed range for every number range, then the search', () => {
    const offered = suggestionsFor('100-500', [price, cost, game, realName])
    expect(offered.map((s) => s.label)).toEqual([
      '报价 100 ~ 500',
      '回收价 100 ~ 500',
      '编号、手机号、UID、账号、标题含「100-500」',
    ])
    expect(offered[0].group).toBe('数值区间')
  })
  it('offers no range when the bounds are upside down', () => {
    expect(suggestionsFor('500-100', [price]).map((s) => s.kind)).toEqual(['search'])
  })
  it('offers cascader paths and select options that contain the text', () => {
    expect(suggestionsFor('QQ', [game, realName]).map((s) => s.label)).toEqual([
      '王者荣耀 / 安卓QQ',
      '编号、手机号、UID、账号、标题含「QQ」',
    ])
    expect(suggestionsFor('二次', [realName]).map((s) => s.label)).toEqual([
      '可二次',
      '不可二次',
      '编号、手机号、UID、账号、标题含「二次」',
    ])
  })
  it('offers at most ten before the search', () => {
    const many = item(
      { type: 'select', field: 'x', label: '多', options: [] },
      '多',
      Array.from({ length: 3 }, (_, i) => ({ label: `选项${i}`, value: `${i}` })),
    )
    const items = Array.from({ length: 5 }, (_, i) => ({ ...many, key: `k${i}`, label: `多${i}` }))
    const offered = suggestionsFor('选项', items)
    expect(offered).toHaveLength(11)
    expect(offered[10].kind).toBe('search')
  })
  it.each([
    [-1, 3, 1, 0],
    [2, 3, 1, 0],
    [0, 3, -1, 2],
    [-1, 0, 1, -1],
  ] as const)('moves the highlight from %i of %i by %i to %i', (from, count, step, to) =>
    expect(moveHighlight(from, count, step)).toBe(to),
  )
  it('fits pills leaving room for the input', () => {
    expect(fittingPills([60, 60], 400)).toBe(2)
    expect(fittingPills([100, 100, 100], 400)).toBe(2)
    expect(fittingPills([300], 400)).toBe(0)
  })
})

const row = (over: Partial<GameAccount> = {}): GameAccount =>
  ({
    id: 'a1',
    version: 1,
    number: 'A00001',
    status: '待上架',
    accountStatus: '正常',
    sellingPrice: '180.00',
    costPrice: '100.00',
    rebindCooldownDays: 0,
    rebindCooldownUntil: null,
    rebindAt: null,
    acquiredAt: null,
    stockedAt: null,
    listedAt: null,
    pendingDelistChannelIds: [],
    channelStates: [],
    createdBy: 'me',
    ...over,
  }) as GameAccount

describe('cells', () => {
  it.each([
    ['180.00', '100.00', 44],
    ['100.00', '100.00', 0],
    ['100.00', '150.00', -50],
    ['0.00', '10.00', undefined],
    ['100.00', null, undefined],
    [null, '10.00', undefined],
  ])('margin of %s over %s', (price, cost, expected) => expect(margin(price, cost)).toBe(expected))
  it.each([
    [30, 'green'],
    [29, 'yellow'],
    [10, 'yellow'],
    [9, 'pink'],
  ] as const)('margin %i is %s', (value, tone) => expect(marginTone(value)).toBe(tone))
  it('profit keeps two decimals and its sign', () => {
    expect(expectedProfit('100.10', '120.00')).toBe('-19.90')
    expect(expectedProfit('100.00', null)).toBeUndefined()
  })
  it.each([
    [{ rebindCooldownDays: 12, rebindCooldownUntil: '2027-01-05', rebindAt: '2026-12-05' }, '剩 12 天 · 01-05 到期'],
    [{ rebindAt: '2026-10-01', rebindCooldownUntil: '2026-11-01' }, '无CD'],
    [{}, ''],
  ])('cooldown %j', (over, text) => expect(cooldownText(row(over))).toBe(text))
  it('counts stock age from the acquisition, else the stocking, never below zero', () => {
    const now = Date.parse('2026-12-21T12:00:00Z')
    expect(stockAge(row({ acquiredAt: '2026-12-11T12:00:00Z', stockedAt: '2026-12-01T00:00:00Z' }), now)).toBe(10)
    expect(stockAge(row({ stockedAt: '2026-12-20T11:00:00Z' }), now)).toBe(1)
    expect(stockAge(row({ acquiredAt: '2026-12-25T00:00:00Z' }), now)).toBe(0)
    expect(stockAge(row(), now)).toBeUndefined()
  })
  it.each([
    [-5, '已到点，等待执行'],
    [0.5, '还有 1 分'],
    [59, '还有 59 分'],
    [61, '还有 1 小时 1 分'],
    [60 * 25 + 1, '还有 1 天 1 小时'],
  ])('countdown %f minutes ahead', (minutes, text) => {
    const now = Date.parse('2026-12-21T12:00:00Z')
    expect(countdown(new Date(now + minutes * 60000).toISOString(), now)).toBe(text)
  })
})

describe('copying a password', () => {
  it('reveals once per account and version, and forgets a failed reveal', async () => {
    const asked: string[] = []
    let refuse = false
    const passwordOf = createPasswordCache(async (id) => {
      asked.push(id)
      if (refuse) throw new Error('refused')
      return `secret-of-${id}-${asked.length}`
    })
    expect(await passwordOf({ id: 'a1', version: 3 })).toBe('secret-of-a1-1')
    expect(await passwordOf({ id: 'a1', version: 3 })).toBe('secret-of-a1-1')
    expect(asked).toEqual(['a1'])
    expect(await passwordOf({ id: 'a1', version: 4 })).toBe('secret-of-a1-2')
    refuse = true
    await expect(passwordOf({ id: 'a2', version: 1 })).rejects.toThrow('refused')
    refuse = false
    expect(await passwordOf({ id: 'a2', version: 1 })).toBe('secret-of-a2-4')
    expect(asked).toEqual(['a1', 'a1', 'a2', 'a2'])
  })
})

describe('row actions', () => {
  const everything: RowContext = {
    can: () => true,
    canEdit: () => true,
    tab: 'manage',
    available: new Set([
      'sell',
      'sale-complete',
      'restore',
      'mark-problem',
      'void',
      'edit',
      'after-sale-open',
      'copy-detail',
    ]),
  }
  const keys = (actions: { key: string }[]) => actions.map((a) => a.key)

  it('a selling account with stores pending delisting shows 确认已售出 disabled and no primary button', () => {
    const a = row({ status: '出售中', saleListingId: 'l1', pendingDelistChannelIds: ['s1'] })
    expect(allowedActions(a, everything).find((x) => x.key === 'sale-complete')?.disabled).toBe(true)
    expect(primaryAction(a, everything)).toBeUndefined()
  })
  it('a sold account whose sale has a refund does not offer 转售后', () => {
    const refunded = row({
      status: '已售出',
      sale: { salePrice: '1', orderNo: '', channelName: '', refundedAmount: '10.00' },
    })
    expect(keys(allowedActions(refunded, everything))).not.toContain('after-sale-open')
    const plain = row({ status: '已售出' })
    expect(primaryAction(plain, everything)?.key).toBe('after-sale-open')
  })
  it.each([
    ['voided: none', { accountStatus: '作废号' }, undefined],
    ['problem: restore', { accountStatus: '问题号' }, 'restore'],
    ['listed: sell', { status: '已上架' }, 'sell'],
    ['unlisted: list, which is not here', { status: '待上架' }, undefined],
  ])('primary action, %s', (_name, over, key) => expect(primaryAction(row(over), everything)?.key).toBe(key))
  it('leaves the primary action out of the menu and hides what the page cannot run', () => {
    const listed = row({ status: '已上架' })
    const menu = keys(menuActions(listed, everything))
    expect(menu).not.toContain('sell')
    expect(menu).toEqual(['after-sale-open', 'edit', 'mark-problem', 'void', 'copy-detail'])
    expect(keys(menuActions(listed, { ...everything, available: new Set() }))).toEqual([])
  })
  it('follows the permissions and the edit rule', () => {
    const noKeys: RowContext = { ...everything, can: () => false, canEdit: () => false }
    expect(keys(allowedActions(row({ status: '已上架' }), noKeys))).toEqual(['copy-detail'])
  })
})

describe('the batch form', () => {
  const accounts = [row({ id: 'a1', version: 3 }), row({ id: 'a2', version: 1 })]
  const parse = (values: object) => batchForm.safeParse({ ...initialBatchValues('price', 2), ...values })

  it.each([
    ['tag scope without a tag', { scope: 'tag', priceValue: '5' }, 'distributionTagIds', '请选择分发标签'],
    ['no value', { priceValue: ' ' }, 'priceValue', '请填写数值'],
    ['a negative price to set', { priceValue: '-5' }, 'priceValue', '请输入不小于 0 的金额，最多两位小数'],
    ['three decimals', { priceMode: 'add', priceValue: '1.005' }, 'priceValue', '请输入数字，最多两位小数'],
    ['tags to add, none chosen', { mode: 'tags' }, 'tagIds', '请选择账号标签'],
    ['no distribution tag', { mode: 'edit' }, 'distributionTagId', '请选择分发标签'],
  ])('refuses %s', (_name, values, field, message) => {
    const result = parse(values)
    expect(result.success).toBe(false)
    expect(result.error?.issues.map((i) => [i.path.join('.'), i.message])).toContainEqual([field, message])
  })

  it.each([
    [
      'ticked price',
      { priceMode: 'percent', priceValue: ' -5 ' },
      {
        items: [
          { id: 'a1', version: 3 },
          { id: 'a2', version: 1 },
        ],
        priceChange: { mode: 'percent', value: '-5' },
      },
    ],
    [
      'tag-scope price',
      { scope: 'tag', distributionTagIds: ['d1'], priceValue: '50' },
      { distributionTagIds: ['d1'], priceChange: { mode: 'set', value: '50' } },
    ],
    [
      'tags set to none',
      { mode: 'tags', tagMode: 'set' },
      {
        items: [
          { id: 'a1', version: 3 },
          { id: 'a2', version: 1 },
        ],
        tagIds: [],
        tagMode: 'set',
      },
    ],
    [
      'clearing the distribution tag',
      { mode: 'edit', distributionTagId: '__clear__' },
      {
        items: [
          { id: 'a1', version: 3 },
          { id: 'a2', version: 1 },
        ],
        distributionTagId: '',
      },
    ],
  ])('sends %s', (_name, values, body) => {
    const result = parse(values)
    expect(result.success).toBe(true)
    expect(batchBody(result.data!, accounts)).toEqual(body)
  })

  it('reads the result', () => {
    expect(summariseBatch({ items: [] }).headline).toBe('所选分发标签下没有可改价的账号')
    const mixed = summariseBatch({
      items: [
        { id: 'a1', success: true, reason: '', number: 'A00001' },
        { id: 'a2', success: false, reason: '', number: 'A00002' },
        { id: 'a3', success: false, reason: '作废号不能修改', number: '' },
      ],
    })
    expect(mixed.headline).toBe('成功 1 个，失败 2 个')
    expect(mixed.failures).toEqual([
      { number: 'A00002', reason: '修改失败' },
      { number: 'a3', reason: '作废号不能修改' },
    ])
  })
})

describe('the export', () => {
  it('sends the chosen keys in the service order, or none', () => {
    expect(fieldsParameter(['sellingPrice', 'loginAccount'])).toBe('loginAccount,sellingPrice')
    expect(fieldsParameter([])).toBe('none')
  })
  it('sizes the preview', () => {
    expect(previewWidth(3)).toBe(630)
    expect(previewWidth(8)).toBe(864)
  })
})

describe('the filter options', () => {
  const lists = emptyLists()
  lists.games = [
    { id: 'g1', name: '王者荣耀', vendor: ' 腾讯 ', enabled: true },
    { id: 'g2', name: '和平精英', vendor: '腾讯', enabled: true },
    { id: 'g3', name: '原神', vendor: '米哈游', enabled: true },
  ]
  lists['game-servers'] = [
    { id: 'r1', gameId: 'g1', parentId: '', name: '安卓区', enabled: true, selectable: true, sortOrder: 1 },
    { id: 's1', gameId: 'g1', parentId: 'r1', name: '一区', enabled: true, selectable: true, sortOrder: 1 },
    { id: 's2', gameId: 'g1', parentId: 'r1', name: '二区', enabled: false, selectable: true, sortOrder: 2 },
    { id: 'r2', gameId: 'g2', parentId: '', name: '苹果区', enabled: true, selectable: true, sortOrder: 1 },
  ]
  it("lists the chosen game's regions followed by their servers", () => {
    expect(serverOptions(lists, 'g1')).toEqual([
      { label: '安卓区', value: 'r1' },
      { label: '安卓区 / 一区', value: 's1' },
    ])
    expect(serverOptions(lists, undefined)).toEqual([])
  })
  it('builds the attribute filters by kind', () => {
    const base = {
      code: 'c',
      sortOrder: 0,
      enabled: true,
      requiredOnIntake: false,
      requiredOnListing: false,
      isPublic: false,
      filterable: true,
    }
    const schemas = attributeFilterSchemas({
      groups: [{ id: 'off', name: '停用组', sortOrder: 0, enabled: false }],
      definitions: [
        {
          ...base,
          id: 'lv',
          label: '等级',
          controlType: 'number',
          valueType: 'number',
          rules: { integer: true, min: 1, max: 10 },
        },
        { ...base, id: 'power', label: '战力', controlType: 'number', valueType: 'number', rules: {} },
        { ...base, id: 'skin', label: '皮肤', controlType: 'select', valueType: 'option', rules: {} },
        { ...base, id: 'ok', label: '已实名', controlType: 'switch', valueType: 'boolean', rules: {} },
        { ...base, id: 'note', label: '说明', controlType: 'text', valueType: 'string', rules: {} },
        { ...base, id: 'at', label: '时间', controlType: 'datetime', valueType: 'datetime', rules: {} },
        {
          ...base,
          id: 'hidden',
          label: '不可筛',
          controlType: 'text',
          valueType: 'string',
          rules: {},
          filterable: false,
        },
        { ...base, id: 'grouped', label: '组内', controlType: 'text', valueType: 'string', rules: {}, groupId: 'off' },
      ],
      options: [
        { id: 'o1', attributeId: 'skin', code: 'A', label: '典藏', category: '皮肤', enabled: true, sortOrder: 0 },
        { id: 'o2', attributeId: 'skin', code: 'B', label: '停用', enabled: false, sortOrder: 1 },
      ],
    })
    expect(schemas.map((s) => [s.type, s.field ?? s.fields?.join(',')])).toEqual([
      ['select', 'attribute.lv'],
      ['number-range', 'attributeMin.power,attributeMax.power'],
      ['select', 'attribute.skin'],
      ['select', 'attribute.ok'],
      ['input', 'attribute.note'],
    ])
    const level = schemas[0] as { options: { label: string }[] }
    expect(level.options.map((o) => o.label)).toEqual(Array.from({ length: 10 }, (_, i) => `Lv.${i + 1}`))
    expect((schemas[2] as { options: unknown[] }).options).toEqual([{ label: '皮肤 / 典藏', value: 'o1' }])
    expect(schemas.every((s) => s.more)).toBe(true)
  })
})
