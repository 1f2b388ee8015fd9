// The invented team activity that plays behind the sign-in form. Nothing here is real and nothing is fetched.

export type ActivityKind = 'stock' | 'listing' | 'sale' | 'after-sale' | 'price'

export interface Activity {
  id: number
  member: string
  kind: ActivityKind
  text: string
  /** Minutes between this event and the one before it. */
  gap: number
}

export const MEMBERS = ['林夏', '阿泽', '小柚', '老周', '苏禾', '江屿']
const GAMES = ['云岚剑域', '星海远征', '霜火纪元', '幻境之约', '青鸾问道', '逐光者']

const TEMPLATES: readonly { kind: ActivityKind; text: (game: string, n: number) => string }[] = [
  { kind: 'stock', text: (game, n) => `入库了 ${n} 个「${game}」账号` },
  { kind: 'listing', text: (game, n) => `上架「${game}」· ${n} 区精品号` },
  { kind: 'sale', text: (game, n) => `成交「${game}」账号，¥${n * 37 + 168}` },
  { kind: 'after-sale', text: (game) => `处理完成「${game}」售后单` },
  { kind: 'price', text: (game, n) => `智能调价「${game}」${n} 个账号` },
  { kind: 'listing', text: (game) => `审核通过「${game}」上架申请` },
  { kind: 'stock', text: (game) => `补全了「${game}」账号截图` },
  { kind: 'sale', text: (game, n) => `结算「${game}」订单 ¥${n * 52 + 299}` },
]

export const KIND_LABELS: Readonly<Record<ActivityKind, string>> = {
  stock: '入库',
  listing: '上架',
  sale: '成交',
  'after-sale': '售后',
  price: '改价',
}

/** A deterministic stream: the same sequence every time the scene opens, so nothing flickers between visits. */
export function createActivityStream(seed = 7) {
  let state = seed
  let id = 0
  const next = (modulo: number) => {
    // mulberry32: small, and its low bits are as good as its high ones
    state = (state + 0x6d2b79f5) | 0
    let t = Math.imul(state ^ (state >>> 15), 1 | state)
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t
    return ((t ^ (t >>> 14)) >>> 0) % modulo
  }
  return (): Activity => {
    const template = TEMPLATES[next(TEMPLATES.length)]
    const count = next(8) + 2
    return {
      id: ++id,
      member: MEMBERS[next(MEMBERS.length)],
      kind: template.kind,
      text: template.text(GAMES[next(GAMES.length)], count),
      gap: next(4) + 1,
    }
  }
}

/** "刚刚" for the newest event, then the minutes back to each older one. */
export function ageLabels(feed: readonly Activity[]): string[] {
  let minutes = 0
  return feed.map((entry, index) => {
    if (index === 0) return '刚刚'
    minutes += feed[index - 1].gap
    return `${minutes} 分钟前`
  })
}
