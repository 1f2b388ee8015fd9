import { describe, expect, it } from 'vitest'
import type { Platform, Store } from './api'
import { credentials, formValues, importBody, settingsBody, storeFormSchema, type StoreFormValues } from './storeForm'
import {
  groupStores,
  loginState,
  markupText,
  nextBand,
  nextWindow,
  offersLogin,
  priceBox,
  storeMessageName,
  storeTitle,
} from './stores'

const platform = (code: string, name: string, enabled = true): Platform => ({
  code,
  name,
  iconUrl: '',
  enabled,
  webUrl: '',
})
const PLATFORMS = [platform('pangxie', '螃蟹'), platform('panzhi', '盼之')]

function store(over: Partial<Store> = {}): Store {
  return {
    id: 's1',
    channelCode: 'pangxie',
    channelName: '螃蟹',
    channelEnabled: true,
    accountType: 'merchant',
    storeName: '',
    notes: '',
    enabled: true,
    externalUserId: '',
    connectionStatus: 'unverified',
    loginAccountMasked: '',
    credentialBound: false,
    sellerPhone: '',
    contactQq: '',
    contactWechat: '',
    subAccountId: '',
    updatedAt: '2026-12-21T02:00:00.000Z',
    ...over,
  }
}

describe('groups', () => {
  it('puts enabled platforms first in their order, then other codes by first appearance, leaving empty groups out', () => {
    const stores = [
      store({ id: 'a', channelCode: 'panzhi', channelName: '盼之' }),
      store({ id: 'b', channelCode: 'xianyu', channelName: '闲鱼' }),
      store({ id: 'c', channelCode: 'pangxie' }),
      store({ id: 'd', channelCode: 'old', channelName: '旧平台' }),
      store({ id: 'e', channelCode: 'xianyu', channelName: '闲鱼' }),
    ]
    const groups = groupStores([...PLATFORMS, platform('youxi', '游戏', true)], stores)
    expect(groups.map((g) => [g.name, g.known, g.stores.map((s) => s.id).join('')])).toEqual([
      ['螃蟹', true, 'c'],
      ['盼之', true, 'a'],
      ['闲鱼', false, 'be'],
      ['旧平台', false, 'd'],
    ])
  })

  it('shows the stores of a disabled platform under its name, without an icon', () => {
    const groups = groupStores([platform('pangxie', '螃蟹', false)], [store({ channelEnabled: false })])
    expect(groups).toMatchObject([{ name: '螃蟹', known: false }])
  })
})

describe('cards', () => {
  it.each([
    [{}, '未登录', 'yellow'],
    [{ connectionStatus: 'somethingNew' }, '未登录', 'yellow'],
    [{ connectionStatus: 'connecting' }, '登录中', 'purple'],
    [{ connectionStatus: 'verified' }, '已登录', 'green'],
    [{ connectionStatus: 'expired' }, '登录已失效', 'pink'],
    [{ enabled: false, connectionStatus: 'verified' }, '已停用', 'grey'],
    [{ enabled: false, channelEnabled: false }, '已停用 · 平台已停用', 'grey'],
    [{ channelEnabled: false, connectionStatus: 'verified' }, '已停用 · 平台已停用', 'grey'],
  ] as [Partial<Store>, string, string][])('state %o reads %s', (over, label, tone) => {
    expect(loginState(store(over))).toEqual({ label, tone })
  })

  it.each([
    [{}, true],
    [{ connectionStatus: 'expired' }, true],
    [{ connectionStatus: 'verified' }, false],
    [{ connectionStatus: 'connecting' }, false],
    [{ enabled: false }, false],
    [{ channelEnabled: false }, false],
  ] as [Partial<Store>, boolean][])('"去登录" for %o: %s', (over, offered) => {
    expect(offersLogin(store(over))).toBe(offered)
  })

  it.each([
    ['0.00', ''],
    ['0', ''],
    ['-3.5', '-3.5'],
    ['5', '+5'],
    ['12.50', '+12.50'],
    ['abc', ''],
    ['', ''],
  ])('markup %s shows %s', (markup, shown) => expect(markupText(markup)).toBe(shown))

  it('price box: without settings, with a markup, with renovation', () => {
    expect(priceBox(store())).toEqual(['未设置分发'])
    const d = formValuesDistribution({ ratio: 120, markup: '0.00' })
    expect(priceBox(store({ distribution: d }))).toEqual(['报价 ×120%'])
    expect(
      priceBox(store({ distribution: { ...d, markup: '-3.5', renovateEnabled: true, renovateAfterDays: 9 } })),
    ).toEqual(['报价 ×120% -3.5', '每 9 天翻新'])
  })

  it('names: the title falls back to notes then the platform, the messages use notes then the platform', () => {
    expect(storeTitle(store({ storeName: '一店', notes: '备注' }))).toBe('一店')
    expect(storeTitle(store({ notes: '备注' }))).toBe('备注')
    expect(storeTitle(store())).toBe('螃蟹')
    expect(storeMessageName(store({ storeName: '一店' }))).toBe('螃蟹')
    expect(storeMessageName(store({ storeName: '一店', notes: '备注' }))).toBe('备注')
  })
})

function formValuesDistribution(over: Partial<NonNullable<Store['distribution']>>) {
  return {
    listDelayMinutes: 0,
    intervalSeconds: 3,
    pushEnabled: true,
    renovateEnabled: false,
    renovateWindows: [{ start: '09:00', end: '22:00' }],
    renovateAfterDays: 7,
    renovateDailyLimit: 100,
    renovateGameIds: [],
    ratio: 100,
    markup: '0.00',
    priceRanges: [],
    ...over,
  }
}

describe('new rows of the editor', () => {
  it.each([
    [[], { start: '00:00', end: '23:00' }],
    [[{ start: '09:00', end: '22:00' }], { start: '22:00', end: '23:00' }],
    [[{ start: '09:00', end: '23:30' }], { start: '00:00', end: '23:00' }],
    [[{ start: '09:00', end: '23:00' }], { start: '00:00', end: '23:00' }],
  ])('after windows %o the next is %o', (windows, next) => expect(nextWindow(windows)).toEqual(next))

  it.each([
    [[], '0'],
    [[{ min: '0', max: '', ratio: 100, markup: '0' }], '0'],
    [[{ min: '0', max: '200', ratio: 100, markup: '0' }], '200'],
  ])('after bands %o the next starts at %s', (bands, min) =>
    expect(nextBand(bands)).toEqual({ min, max: '', ratio: 100, markup: '0' }),
  )
})

function values(over: Partial<StoreFormValues> = {}): StoreFormValues {
  return { ...formValues(null, 'pangxie'), ...over }
}

function problems(v: StoreFormValues, creating = true): Record<string, string> {
  const result = storeFormSchema(creating).safeParse(v)
  if (result.success) return {}
  return Object.fromEntries(result.error.issues.map((i) => [i.path.join('.'), i.message]))
}

describe('editor rules', () => {
  it('accepts the defaults', () => expect(problems(values())).toEqual({}))

  it.each([
    ['no platform', { channelCode: '' }, 'channelCode', '请选择平台'],
    ['name over 50', { storeName: 'x'.repeat(51) }, 'storeName', '最多 50 个字'],
    ['account over 100', { loginAccount: 'x'.repeat(101) }, 'loginAccount', '最多 100 个字符'],
    ['password over 64', { password: 'p'.repeat(65) }, 'password', '最多 64 个字符'],
    ['cURL over 65536', { curl: 'c'.repeat(65537) }, 'curl', '内容过长'],
    ['import without cURL', { loginMethod: 'import', curl: '  ' }, 'curl', '请粘贴登录态 cURL'],
    ['phone letters', { sellerPhone: '138abc99' }, 'sellerPhone', '只能包含数字、加号或短横线，5 到 20 位'],
    ['QQ leading zero', { contactQq: '012345' }, 'contactQq', '须为 5 到 12 位数字'],
    ['WeChat space', { contactWechat: 'wx id' }, 'contactWechat', '只能包含字母、数字、下划线或短横线'],
    ['WeChat short', { contactWechat: 'wx_1' }, 'contactWechat', '5 到 30 位'],
    ['sub-account Chinese', { subAccountId: '子账号' }, 'subAccountId', '只能包含字母、数字、下划线或短横线'],
    ['delay not whole', { listDelayMinutes: '1.5' }, 'listDelayMinutes', '须为整数'],
    ['delay over', { listDelayMinutes: '1441' }, 'listDelayMinutes', '最大 1440'],
    ['ratio zero', { ratio: '0' }, 'ratio', '最小 1'],
    ['markup three decimals', { markup: '1.234' }, 'markup', '须为金额，最多两位小数，可为负数'],
    ['no window', { renovateWindows: [] }, 'renovateWindows', '至少一段'],
    [
      'window overnight',
      { renovateWindows: [{ start: '22:00', end: '09:00' }] },
      'renovateWindows.0.end',
      '须晚于开始时间',
    ],
    [
      'window hour 24',
      { renovateWindows: [{ start: '08:00', end: '24:00' }] },
      'renovateWindows.0.end',
      '格式为 HH:MM',
    ],
    [
      'band max equals min',
      { priceRanges: [{ min: '100', max: '100', ratio: '100', markup: '0' }] },
      'priceRanges.0.max',
      '须大于最小价格',
    ],
    [
      'band min negative',
      { priceRanges: [{ min: '-1', max: '', ratio: '100', markup: '0' }] },
      'priceRanges.0.min',
      '须为金额，最多两位小数',
    ],
  ] as [string, Partial<StoreFormValues>, string, string][])('%s', (_name, over, field, message) => {
    expect(problems(values(over))[field]).toBe(message)
  })

  it('a band without a maximum and a negative markup are fine; the cURL is not asked for when editing', () => {
    expect(problems(values({ priceRanges: [{ min: '100', max: '', ratio: '100', markup: '-3.5' }] }))).toEqual({})
    expect(problems(values({ loginMethod: 'agent', curl: '' }), false)).toEqual({})
  })
})

describe('what the editor sends', () => {
  it('sends merchant for a platform without personal stores, whatever was chosen before', () => {
    const body = settingsBody(values({ channelCode: 'panzhi', accountType: 'personal', subAccountId: 'sub_1' }), false)
    expect(body).toMatchObject({ channelCode: 'panzhi', accountType: 'merchant', subAccountId: 'sub_1' })
    expect(body).not.toHaveProperty('enabled')
  })

  it('a personal 螃蟹 store goes out without a sub-account, and whole numbers as numbers', () => {
    const body = settingsBody(
      values({ accountType: 'personal', subAccountId: 'sub_1', ratio: ' 120 ', enabled: false }),
      true,
    )
    expect(body.subAccountId).toBe('')
    expect(body.accountType).toBe('personal')
    expect(body.distribution.ratio).toBe(120)
    expect(body.enabled).toBe(false)
  })

  it('credentials only when typed', () => {
    expect(credentials(values({ loginAccount: '  ', password: '' }))).toEqual({})
    expect(credentials(values({ loginAccount: ' acct ', password: ' pw ' }))).toEqual({
      loginAccount: 'acct',
      password: ' pw ',
    })
  })

  it('the import carries the cURL as pasted and the trimmed names', () => {
    expect(importBody(values({ curl: 'curl x', storeName: ' 店 ', loginAccount: ' a ' }), true)).toEqual({
      accountType: 'merchant',
      channelCode: 'pangxie',
      curl: 'curl x',
      dryRun: true,
      loginAccount: 'a',
      storeName: '店',
    })
  })
})
