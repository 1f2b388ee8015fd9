import { describe, expect, it } from 'vitest'
import type { AttributeForm, Game, GameServer } from '@/catalog/api'
import {
  attributeLayout,
  collectBody,
  copyOf,
  emptyValues,
  fieldState,
  offeredServers,
  presetFromEarlier,
  summaryOf,
  valuesOfAccount,
  type FormContext,
  type StandardValues,
  type StoredAccount,
} from './fields'
import { attributeFields } from '@/catalog/attributes/fields'
import { schemaMessages } from '@/core/forms'
import { standardSchema } from './schema'

const game: Game = {
  id: 'g1',
  name: '王者荣耀',
  code: 'WZRY',
  enabled: true,
  vendor: '',
  iconUrl: '',
  coverUrl: '',
  fieldSettings: { uid: { required: true }, negotiable: { required: true }, rebindAt: { visible: true } },
  accountTypes: [
    { code: 'QQ', name: '安卓QQ', enabled: true, sortOrder: 0 },
    { code: 'OLD', name: '旧渠道', enabled: false, sortOrder: 1 },
  ],
}
const server = (id: string, parentId = '', enabled = true): GameServer => ({
  id,
  gameId: 'g1',
  parentId,
  name: id,
  code: id,
  enabled,
  selectable: true,
  sortOrder: 0,
})
const servers = [server('安卓区'), server('一区', '安卓区'), server('停服区', '安卓区', false), server('独立区')]

const form: AttributeForm = {
  groups: [{ id: 'grp', name: '段位', sortOrder: 0, enabled: true }],
  definitions: [
    {
      id: 'zone',
      code: 'zone',
      label: '区服名',
      controlType: 'text',
      valueType: 'string',
      rules: {},
      sortOrder: 0,
      enabled: true,
      requiredOnIntake: true,
      requiredOnListing: false,
      isPublic: false,
      filterable: false,
    },
    {
      id: 'level',
      code: 'level',
      label: '等级',
      controlType: 'number',
      valueType: 'number',
      rules: {},
      sortOrder: 1,
      enabled: true,
      requiredOnIntake: false,
      requiredOnListing: false,
      isPublic: false,
      filterable: false,
    },
    {
      id: 'rank',
      groupId: 'grp',
      code: 'rank',
      label: '段位',
      controlType: 'text',
      valueType: 'string',
      rules: {},
      sortOrder: 0,
      enabled: true,
      requiredOnIntake: false,
      requiredOnListing: false,
      isPublic: false,
      filterable: false,
    },
  ],
  options: [],
}

const create: FormContext = { mode: 'create', game, servers, canSeeCost: true }
const stored: StoredAccount = {
  id: 'a1',
  gameId: 'g1',
  accountType: 'OLD',
  serverId: '一区',
  loginAccount: 'player',
  hasPassword: true,
  costPrice: '60.00',
  gameAttributes: { zone: 'Q区', level: 30 },
  tagIds: ['t1'],
}
const edit: FormContext = { mode: 'edit', game, servers, stored, canSeeCost: false }

describe('which standard fields a game shows and requires', () => {
  it.each<[string, Parameters<typeof fieldState>[0], FormContext, { shown: boolean; required: boolean }]>([
    ['the game requires UID', 'uid', create, { shown: true, required: true }],
    ['a password by default', 'password', create, { shown: true, required: true }],
    ['no password when the account has one', 'password', edit, { shown: true, required: false }],
    ['negotiable can never be required', 'negotiable', create, { shown: true, required: false }],
    ['rebindAt shown by the game, never required', 'rebindAt', create, { shown: true, required: false }],
    ['a type where the game has an enabled one', 'accountType', create, { shown: true, required: true }],
    ['a server where one is offered', 'serverId', create, { shown: true, required: true }],
    ['the cost left out when editing without account.cost', 'costPrice', edit, { shown: false, required: false }],
  ])('%s', (_name, key, ctx, expected) => {
    expect(fieldState(key, ctx, { gameId: 'g1' })).toMatchObject(expected)
  })

  it('offers enabled servers and regions without servers, and asks for none when all are disabled', () => {
    expect(offeredServers(servers, 'g1').map((s) => s.id)).toEqual(['一区', '独立区'])
    const dark = servers.map((s) => ({ ...s, enabled: false }))
    expect(fieldState('serverId', { ...create, servers: dark }, { gameId: 'g1' })).toMatchObject({
      shown: false,
      required: false,
    })
  })
})

describe('the standard schema', () => {
  const values = (changes: Partial<StandardValues>): StandardValues => ({
    ...emptyValues(),
    gameId: 'g1',
    accountType: 'QQ',
    serverId: '一区',
    loginAccount: 'p',
    uid: 'u',
    password: 'x',
    realNameStatus: '可二次',
    ...changes,
  })
  const messages = (v: StandardValues, ctx: FormContext = create, initial = emptyValues()) =>
    schemaMessages(
      standardSchema(() => ({ ...ctx, initial })),
      v,
    )

  it.each<[string, Partial<StandardValues>, Record<string, string>]>([
    ['a complete entry', {}, {}],
    ['no login account', { loginAccount: '  ' }, { loginAccount: '请填写游戏账号' }],
    ['no UID the game requires', { uid: '' }, { uid: '请填写UID' }],
    ['no password', { password: '' }, { password: '请填写游戏密码' }],
    ['no type', { accountType: '' }, { accountType: '请填写账号类型' }],
    ['three decimals', { costPrice: '1.005' }, { costPrice: '金额最多两位小数' }],
    ['a UID over 64 characters', { uid: 'u'.repeat(65) }, { uid: '请输入符合长度要求的内容' }],
    ['notes over 1000 characters', { notes: '备'.repeat(1001) }, { notes: '请输入符合长度要求的内容' }],
  ])('%s', (_name, changes, expected) => {
    expect(messages(values(changes))).toEqual(expected)
  })

  it('measures lengths only on what changed, and keeps a stored password when editing', () => {
    const long = values({ uid: 'u'.repeat(65), password: '' })
    expect(messages(long, { ...edit, canSeeCost: true }, long)).toEqual({})
  })
})

describe('collecting the body', () => {
  const fields = attributeFields(form, {})
  const filled: StandardValues = {
    ...valuesOfAccount(stored),
    uid: ' U1 ',
    recoveryPaidAt: '2026-11-25T14:30',
  }

  it('sends every standard field, "" for empty ones, tags as a list and the payment time as ISO', () => {
    const body = collectBody(filled, { attribute_zone: 'Q区', attribute_level: null }, fields, create)
    expect(body.uid).toBe('U1')
    expect(body.rebindAt).toBe('')
    expect(body.tagIds).toEqual(['t1'])
    expect(body.recoveryPaidAt).toMatch(/^2026-11-25T14:30:00[+-]\d{2}:\d{2}$/)
    expect(body.costPrice).toBe('60.00')
    expect(body.gameAttributes).toEqual({ zone: 'Q区' })
  })

  it('editing without touching the attributes sends none, and without account.cost no cost', () => {
    const body = collectBody(filled, { attribute_zone: 'Q区', attribute_level: 30 }, fields, edit)
    expect(body).not.toHaveProperty('gameAttributes')
    expect(body).not.toHaveProperty('costPrice')
  })

  it('editing sends only the changed attributes, a cleared one as null', () => {
    const body = collectBody(
      filled,
      { attribute_zone: 'Q区', attribute_level: null, attribute_rank: '王者' },
      fields,
      edit,
    )
    expect(body.gameAttributes).toEqual({ level: null, rank: '王者' })
  })

  it('sends image attributes when editing, never when creating (the new account has no images yet)', () => {
    const withImages: AttributeForm = {
      ...form,
      definitions: [
        ...form.definitions,
        {
          ...form.definitions[1],
          id: 'shots',
          code: 'shots',
          label: '战绩截图',
          controlType: 'image',
          valueType: 'image',
        },
      ],
    }
    const all = attributeFields(withImages, {})
    const values = { attribute_zone: 'Q区', attribute_level: 30, attribute_shots: ['s-1', 's-2'] }
    expect(collectBody(filled, values, all, edit).gameAttributes).toEqual({ shots: ['s-1', 's-2'] })
    // Copied from another account, the ids name that account's images.
    expect(collectBody(filled, values, all, create).gameAttributes).toEqual({ zone: 'Q区', level: 30 })
  })
})

describe('presets and summaries', () => {
  it('moves intake attributes into 基本信息', () => {
    const layout = attributeLayout(form, {})
    expect(layout.intake.map((f) => [f.attributeId, f.section])).toEqual([['zone', '基本信息']])
    expect(layout.others.map((f) => f.section)).toEqual(['游戏资料', '游戏资料 / 段位'])
  })

  it('copies from an earlier account what it had, never its recovery data, under the current login', () => {
    const preset = presetFromEarlier(
      { ...stored, costPrice: '60.00', recoveryChannelId: 'c1', notes: '', sellingPrice: '99.00' },
      'player',
    )
    expect(preset).toMatchObject({ loginAccount: 'player', gameId: 'g1', sellingPrice: '99.00', tagIds: ['t1'] })
    expect(preset).not.toHaveProperty('costPrice')
    expect(preset).not.toHaveProperty('recoveryChannelId')
    expect(preset).not.toHaveProperty('notes')
    expect(preset.gameAttributes).toEqual({ zone: 'Q区', level: 30 })
  })

  it('copying the current entry leaves the login and the password out', () => {
    const copy = copyOf(
      { ...valuesOfAccount(stored), password: 'secret' },
      { attribute_zone: 'Q区', attribute_level: null },
    )
    expect(copy).not.toHaveProperty('loginAccount')
    expect(copy).not.toHaveProperty('password')
    expect(copy.gameAttributes).toEqual({ zone: 'Q区' })
  })

  it('summarises the login, the game and the type with the server path', () => {
    expect(summaryOf({ ...valuesOfAccount(stored), accountType: 'QQ', loginAccount: ' p1 ' }, game, servers)).toEqual({
      account: 'p1',
      game: '王者荣耀',
      server: '安卓QQ · 安卓区 / 一区',
    })
  })
})
