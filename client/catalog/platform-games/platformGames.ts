// The texts of the 螃蟹 game list that depend on its answers: the catalogue line, a row's readiness and the
// toasts after enabling. Kept apart from the dialogs so the rules are tested without rendering.
import { formatDateTime } from '@/core/frame'
import type { PlatformGame, PlatformGameList, PlatformGameStatus } from '../api'

export const STATUS_LABELS: Record<PlatformGameStatus, string> = {
  disabled: '未启用',
  enabled: '待适配',
  adapted: '已适配',
}
export const STATUS_TONES: Record<PlatformGameStatus, 'grey' | 'yellow' | 'green'> = {
  disabled: 'grey',
  enabled: 'yellow',
  adapted: 'green',
}

/** "同步于 … · 共 n 个，商家已开通 m 个 · 待适配 … · 已适配 …", or "正在同步" / "尚未同步". */
export function catalogueLine(answer: PlatformGameList | null): string {
  if (!answer) return '尚未同步'
  if (answer.syncing) return '正在同步'
  const sync = answer.sync.pangxie
  let line =
    sync?.count !== undefined
      ? `同步于 ${formatDateTime(sync.checkedAt ?? '')} · 共 ${sync.count} 个，商家已开通 ${sync.opened ?? 0} 个`
      : '尚未同步'
  if (answer.counts) line += ` · 待适配 ${answer.counts.enabled} 个 · 已适配 ${answer.counts.adapted} 个`
  return line
}

function configLabel(key: string): string {
  const [platform, method] = key.split(':')
  return `${platform === 'pangxie' ? '螃蟹' : '盼之'}${method === 'import' ? '导入' : '发布'}`
}

/** "账号类型 n · 区服 n · 属性 n" and the publishing configurations, or "" without readiness. */
export function readinessLine(game: PlatformGame): string {
  const r = game.readiness
  if (!r) return ''
  const counts = `账号类型 ${r.accountTypes} · 区服 ${r.servers} · 属性 ${r.attributes}`
  return r.configs.length > 0 ? `${counts} ${r.configs.map(configLabel).join('、')}` : counts
}

/** "同名「…」" before a game is enabled, "已关联「…」" after. */
export function linkLine(game: PlatformGame): string {
  if (!game.gameName) return ''
  return game.status === 'disabled' ? `同名「${game.gameName}」` : `已关联「${game.gameName}」`
}

/** What the list dialog says after the enable dialog saved. */
export function enabledToast(mode: 'enable' | 'panzhi', answer: PlatformGame): string {
  if (mode === 'panzhi') return '已保存盼之游戏'
  return `已启用「${answer.name}」${answer.status === 'adapted' ? '' : '，适配完成后标记已适配'}`
}

/** What the game editor says after a game was created from the picker. */
export function createdToast(answer: PlatformGame): string {
  return `已创建「${answer.gameName || answer.name}」${answer.status === 'adapted' ? '' : '，适配完成后在「螃蟹游戏」标记已适配'}`
}

/** The 盼之 id field: digits only, empty allowed. */
export function panzhiIdProblem(value: string): string {
  return /^\d*$/.test(value.trim()) ? '' : '盼之游戏 ID 只能是数字'
}
