// The detail's rules without a page: screenshot order arithmetic, image preparation, when actions are offered and
// what their reasons need, and how data sources, the public copy and the key figures are worded.
import { describe, expect, it } from 'vitest'
import type { GameAccount, PublicProduct, Screenshot } from './api'
import { cooldownText, detailTitle, expectedProfit } from './account'
import { actionApplies, ACTIONS, reasonSchema } from './actions'
import { changeLine, entryLine, fieldProvenance, fieldValue } from './dataSources'
import { IMAGE_MESSAGES, MAX_IMAGE_BYTES, prepareImage, scaledSize, type ImageCodec } from './images'
import { publicCopy } from './publicProduct'
import { movedForward, replacedIn, withPurposeOrder } from './screenshots'

const shots = (shape: string): Screenshot[] =>
  shape.split(' ').map((entry) => {
    const [id, purpose] = entry.split(':')
    return { id, purpose, listingId: '' }
  })

describe('screenshot order', () => {
  // c = cover, d = product_detail, g = game
  const list = shots('c1:cover d1:product_detail g1:game d2:product_detail d3:product_detail')

  it.each([
    ['the second of a purpose swaps with the first across other purposes', 'd2', 'c1 d2 g1 d1 d3'],
    ['the last one moves one place within its purpose', 'd3', 'c1 d1 g1 d3 d2'],
    ['the first of a purpose stays', 'd1', 'c1 d1 g1 d2 d3'],
    ['the only one of a purpose stays', 'g1', 'c1 d1 g1 d2 d3'],
    ['an unknown id changes nothing', 'x', 'c1 d1 g1 d2 d3'],
  ])('%s', (_name, id, expected) => {
    expect(movedForward(list, id).join(' ')).toBe(expected)
  })

  it('a dragged purpose keeps the places it held', () => {
    expect(withPurposeOrder(list, 'product_detail', ['d3', 'd1', 'd2']).join(' ')).toBe('c1 d3 g1 d1 d2')
  })

  it('a replaced image takes the old one’s place and is not listed twice', () => {
    const afterUpload = [...list, { id: 'n1', purpose: 'product_detail', listingId: '' }]
    expect(replacedIn(list, 'd2', 'n1').join(' ')).toBe('c1 d1 g1 n1 d3')
    expect(replacedIn(afterUpload, 'd2', 'n1').join(' ')).toBe('c1 d1 g1 n1 d3')
  })
})

describe('image preparation', () => {
  const file = (type: string, size: number) => new File([new Uint8Array(size)], 'a', { type })
  // Encodes to a blob of the size the table says for each quality, and records the sizes it was asked for.
  function codec(decodes: boolean, sizes: Record<number, number | null>) {
    const asked: string[] = []
    const c: ImageCodec = {
      decode: async () => (decodes ? { width: 6000, height: 3000, source: {} as CanvasImageSource } : null),
      encodeJpeg: async (_s, width, height, quality) => {
        asked.push(`${width}x${height}@${quality}`)
        const size = sizes[quality]
        return size === null || size === undefined ? null : new Blob([new Uint8Array(size)], { type: 'image/jpeg' })
      },
    }
    return { codec: c, asked }
  }

  it.each([
    ['a small PNG goes as it is', file('image/png', 1000), true, {}, 'image/png', []],
    ['a WebP of exactly 5 MiB goes as it is', file('image/webp', MAX_IMAGE_BYTES), true, {}, 'image/webp', []],
    [
      'a large PNG becomes a JPEG at 0.88',
      file('image/png', 6_000_000),
      true,
      { 0.88: 900 },
      'image/jpeg',
      ['2560x1280@0.88'],
    ],
    [
      'a JPEG still too large at 0.88 is tried at 0.7',
      file('image/jpeg', 9_000_000),
      true,
      { 0.88: MAX_IMAGE_BYTES + 1, 0.7: 800 },
      'image/jpeg',
      ['2560x1280@0.88', '2560x1280@0.7'],
    ],
    ['a HEIC is re-encoded', file('image/heic', 100), true, { 0.88: 50 }, 'image/jpeg', ['2560x1280@0.88']],
  ])('%s', async (_name, input, decodes, sizes, type, asked) => {
    const c = codec(decodes, sizes)
    const prepared = await prepareImage(input, c.codec)
    expect(prepared.mimeType).toBe(type)
    expect(prepared.data.length).toBeGreaterThan(0)
    expect(c.asked).toEqual(asked)
  })

  it.each([
    ['too large even at 0.7', true, { 0.88: MAX_IMAGE_BYTES + 1, 0.7: MAX_IMAGE_BYTES + 1 }, IMAGE_MESSAGES.tooLarge],
    ['not decodable', false, {}, IMAGE_MESSAGES.unreadable],
    ['the encoder fails', true, { 0.88: null }, IMAGE_MESSAGES.encodeFailed],
  ])('refused when %s', async (_name, decodes, sizes, message) => {
    await expect(prepareImage(file('image/bmp', 10), codec(decodes, sizes).codec)).rejects.toThrow(message)
  })

  it.each([
    [1000, 800, 1000, 800],
    [2560, 100, 2560, 100],
    [5120, 2000, 2560, 1000],
    [1000, 10240, 250, 2560],
  ])('%i×%i fits as %i×%i, never enlarged', (w, h, sw, sh) => {
    expect(scaledSize(w, h)).toEqual({ width: sw, height: sh })
  })

  it('the base64 sent is the file’s bytes', async () => {
    const prepared = await prepareImage(new File([new Uint8Array([1, 2, 3, 250])], 'a.png', { type: 'image/png' }))
    expect(atob(prepared.data)).toBe(String.fromCharCode(1, 2, 3, 250))
  })
})

const account = (over: Partial<GameAccount> = {}): GameAccount =>
  ({
    id: 'a1',
    version: 1,
    number: 'A00001',
    gameId: 'g1',
    gameName: '王者荣耀',
    accountType: 'QQ',
    accountTypeName: '安卓QQ',
    serverId: 's1',
    serverName: '安卓区 / 一区',
    status: '待上架',
    accountStatus: '正常',
    problemReason: '',
    voidReason: '',
    productTitle: '',
    sellingPrice: '100.00',
    costPrice: '60.00',
    rebindAt: null,
    rebindCooldownDays: 0,
    rebindCooldownUntil: null,
    ...over,
  }) as GameAccount

describe('actions', () => {
  it.each([
    ['mark-problem', {}, true],
    ['mark-problem', { accountStatus: '问题号' }, false],
    ['restore', { accountStatus: '问题号' }, true],
    ['restore', {}, false],
    ['void', { accountStatus: '问题号' }, true],
    ['void', { accountStatus: '作废号' }, false],
    ['void-restore', { accountStatus: '作废号' }, true],
    ['void-restore', { accountStatus: '作废号', voidSource: 'recovery-return' }, false],
    ['void-restore', { accountStatus: '作废号', status: '已售出' }, false],
    ['void-restore', { accountStatus: '作废号', mergedInto: 'a2' }, false],
    ['recovery-complete', { recoveryStatus: '回收中' }, true],
    ['recovery-complete', {}, false],
    ['recovery-return', { recoveryStatus: '已退还' }, false],
  ] as const)('%s on %j: %s', (key, over, applies) => {
    expect(actionApplies(key, account(over as Partial<GameAccount>))).toBe(applies)
  })

  it.each([
    ['mark-problem', '', '请填写问题号理由'],
    ['mark-problem', '   ', '请填写问题号理由'],
    ['mark-problem', 'x'.repeat(501), '问题号理由最多 500 个字'],
    ['mark-problem', '😀'.repeat(500), null],
    ['recovery-return', '', null],
    ['recovery-return', 'x'.repeat(501), '说明最多 500 个字'],
    ['recovery-complete', '', null],
    ['void-restore', '误作废', null],
  ] as const)('%s with %j', (key, reason, message) => {
    const result = reasonSchema(ACTIONS[key]).safeParse({ reason })
    expect(result.success ? null : result.error.issues[0].message).toBe(message)
  })
})

describe('wording', () => {
  it.each([
    [{ productTitle: '国服满皮肤' }, '国服满皮肤'],
    [{}, '王者荣耀 安卓QQ · 安卓区 / 一区'],
    [{ gameName: '', accountTypeName: '', serverName: '' }, '账号详情'],
  ])('the title of %j', (over, title) => {
    expect(detailTitle(account(over))).toBe(title)
  })

  it.each([
    [{ sellingPrice: '100.00', costPrice: '60.10' }, '¥39.90'],
    [{ sellingPrice: '50.00', costPrice: '60.00' }, '¥-10.00'],
    [{ sellingPrice: null }, '—'],
    [{ costPrice: undefined }, '—'],
  ])('expected profit of %j', (over, text) => {
    expect(expectedProfit(account(over as Partial<GameAccount>))).toBe(text)
  })

  it.each([
    [{ rebindAt: '2026-12-01', rebindCooldownDays: 11, rebindCooldownUntil: '2027-01-01' }, '剩 11 天 · 01-01 到期'],
    [{ rebindAt: '2026-10-01', rebindCooldownDays: 0, rebindCooldownUntil: '2026-11-01' }, '无CD'],
    [{ rebindAt: null }, '—'],
  ])('rebind cooldown of %j', (over, text) => {
    expect(cooldownText(account(over))).toBe(text)
  })

  it('data-source lines', () => {
    expect(
      entryLine({
        source: 'manual',
        channelName: '',
        productCode: '',
        productId: '',
        createdBy: '张三',
        createdAt: '',
      }),
    ).toBe('本地录入 · 张三 · —')
    expect(
      entryLine({
        source: 'sync',
        channelName: '螃蟹',
        productCode: '',
        productId: 'P9',
        syncedAt: null,
        createdBy: '',
        createdAt: '',
      }),
    ).toBe('螃蟹同步新建 · 平台商品 P9 · —')
    const field = { field: 'sellingPrice', label: '报价', value: '100.00', source: 'manual', at: null }
    expect(fieldProvenance(field)).toBe('人工')
    expect(fieldProvenance({ ...field, source: null })).toBe('来源未记录')
    expect(fieldProvenance({ ...field, source: null, value: '' })).toBe('待补录')
    expect(fieldValue({ ...field, value: '' })).toBe('未知')
    expect(
      changeLine({
        id: '1',
        field: 'problemReason',
        label: '问题原因',
        before: '',
        after: '改密',
        source: '',
        reason: '',
        operator: '',
        createdAt: '',
      }),
    ).toBe('问题原因：— → 改密')
  })

  it('the public copy: title, description, then one line per attribute', () => {
    const product: PublicProduct = {
      productTitle: '国服满皮肤',
      productDescription: '可换绑',
      attributes: [
        { label: '皮肤', displayValue: ['红色', '蓝色'], unit: '' },
        { label: '英雄', displayValue: [], unit: '' },
        { label: '等级', displayValue: 30, unit: '级' },
        { label: '实名', displayValue: false, unit: '' },
      ],
      screenshots: [],
    }
    expect(publicCopy(product)).toBe('国服满皮肤\n可换绑\n皮肤：红色、蓝色\n英雄：无选项\n等级：30级\n实名：否')
    expect(publicCopy({ productTitle: ' ', productDescription: '', attributes: [], screenshots: [] })).toBe(
      '暂无商品文案',
    )
  })
})
