// The account page's filter schemas, in order, and the chosen game's attribute filters built from its attribute
// form. "More" filters stay hidden until the user expands them.
import type { AttributeForm } from '@/catalog/api'
import { vendorChoices } from '@/catalog/catalog'
import type { CascaderNode, FilterOption, FilterSchema } from '@/core/filters'
import type { ReferenceEntry, ReferenceLists } from '@/core/references'
import { ACCOUNT_STATUSES, REAL_NAME_STATUSES, RECOVERY_STATUSES } from './tabs'

export const SEARCH_PLACEHOLDER = '搜索编号、手机号、UID、账号、标题或外部编号'
export const CHANNEL_STATES = [
  '待审核',
  '待发布',
  '导入成功',
  '导入失败',
  '审核通过',
  '审核被拒',
  '待下架',
  '下架失败',
  '已撤下',
  '出售中',
  '已售出',
  '已退回',
]

const options = (values: readonly string[]): FilterOption[] => values.map((value) => ({ label: value, value }))
const str = (value: unknown) => (typeof value === 'string' ? value : '')
const num = (value: unknown) => (typeof value === 'number' ? value : 0)
const labelOf = (entry: ReferenceEntry) => str(entry.displayName) || str(entry.name) || str(entry.label) || entry.id

interface TypeEntry {
  code: string
  name: string
  enabled: boolean
  sortOrder: number
}

/** The enabled games with their enabled account types by sort order, for the game cascader. */
export function gameNodes(lists: ReferenceLists): CascaderNode[] {
  return lists.games
    .filter((game) => game.enabled !== false)
    .map((game) => {
      const types = (Array.isArray(game.accountTypes) ? (game.accountTypes as TypeEntry[]) : [])
        .filter((type) => type.enabled !== false)
        .sort((a, b) => num(a.sortOrder) - num(b.sortOrder))
      return {
        label: labelOf(game),
        value: game.id,
        field: 'gameId',
        children: types.map((type) => ({ label: type.name, value: type.code, field: 'accountType' })),
      }
    })
}

/** The chosen game's enabled, selectable servers: each region, then its servers as "{region} / {server}". */
export function serverOptions(lists: ReferenceLists, gameId: string | undefined): FilterOption[] {
  if (!gameId) return []
  const usable = lists['game-servers']
    .filter((s) => s.gameId === gameId && s.enabled !== false && s.selectable !== false)
    .sort((a, b) => num(a.sortOrder) - num(b.sortOrder))
  const out: FilterOption[] = []
  for (const region of usable.filter((s) => !str(s.parentId))) {
    out.push({ label: labelOf(region), value: region.id })
    for (const server of usable.filter((s) => s.parentId === region.id))
      out.push({ label: `${labelOf(region)} / ${labelOf(server)}`, value: server.id })
  }
  return out
}

function dictionaryOptions(lists: ReferenceLists, type: string): FilterOption[] {
  return lists['dictionary-items']
    .filter((item) => item.type === type && item.enabled !== false && !item.deleted)
    .map((item) => ({ label: labelOf(item), value: item.id }))
}

function employeeOptions(lists: ReferenceLists): FilterOption[] {
  return lists.employees.filter((e) => e.enabled !== false).map((e) => ({ label: labelOf(e), value: e.id }))
}

export interface FilterContext {
  lists: ReferenceLists
  gameId?: string
  seesCost: boolean
  isAdmin: boolean
  /** What the administrator's "租户" entry sends for createdBy. */
  ownActor: string
  mayManageDictionary: boolean
  openDictionary: (type: string) => void
  /** The trading platforms (label name, value id); empty until the user may read them. */
  platforms: FilterOption[]
  /** Whether the rebind date is shown for the chosen game (or any enabled game). */
  rebindVisible: boolean
}

const rangeRule = (low: string, high: string, message: string) => (state: Record<string, unknown>) => {
  const a = Number(state[low])
  const b = Number(state[high])
  return state[low] === undefined || state[high] === undefined || a <= b ? true : message
}

export function accountFilterSchemas(ctx: FilterContext): FilterSchema[] {
  const dictionaryAction = (type: string) =>
    ctx.mayManageDictionary ? { label: '管理标签和渠道', onSelect: () => ctx.openDictionary(type) } : undefined
  const schemas: FilterSchema[] = [
    { type: 'input', field: 'q', label: '搜索', fixed: true, event: 'input', placeholder: SEARCH_PLACEHOLDER },
    { type: 'cascader', fields: ['gameId', 'accountType'], label: '游戏', options: () => gameNodes(ctx.lists) },
  ]
  const servers = serverOptions(ctx.lists, ctx.gameId)
  if (servers.length > 0)
    schemas.push({ type: 'select', field: 'serverId', label: '区服', options: servers, dependsOn: 'gameId' })
  schemas.push(
    { type: 'select', field: 'vendor', label: '所属厂商', options: vendorChoices(ctx.lists.games) },
    { type: 'select', field: 'accountStatus', label: '账号状态', options: options(ACCOUNT_STATUSES) },
    { type: 'select', field: 'realNameStatus', label: '实名状态', options: options(REAL_NAME_STATUSES) },
  )
  if (ctx.rebindVisible)
    schemas.push({
      type: 'select',
      field: 'rebindCooldown',
      label: '换绑CD',
      options: [
        { label: 'CD 期内', value: 'active' },
        { label: '无CD', value: 'none' },
      ],
    })
  schemas.push({
    type: 'number-range',
    fields: ['minPrice', 'maxPrice'],
    label: '报价',
    min: 0,
    placeholder: { start: '最低报价', end: '最高报价' },
    validation: rangeRule('minPrice', 'maxPrice', '最低报价不可大于最高报价'),
  })
  if (ctx.seesCost)
    schemas.push({
      type: 'number-range',
      fields: ['minCost', 'maxCost'],
      label: '回收价',
      min: 0,
      more: true,
      placeholder: { start: '最低回收价', end: '最高回收价' },
      validation: rangeRule('minCost', 'maxCost', '最低回收价不可大于最高回收价'),
    })
  const creators: FilterOption[] = [
    ...(ctx.isAdmin ? [{ label: '租户', value: ctx.ownActor }] : []),
    ...employeeOptions(ctx.lists),
  ]
  schemas.push(
    {
      type: 'number-range',
      fields: ['minSalePrice', 'maxSalePrice'],
      label: '出售价',
      min: 0,
      more: true,
      placeholder: { start: '最低出售价', end: '最高出售价' },
      validation: rangeRule('minSalePrice', 'maxSalePrice', '最低出售价不可大于最高出售价'),
    },
    { type: 'date-range', fields: ['createdFrom', 'createdTo'], label: '创建时间' },
    { type: 'select', field: 'createdBy', label: '创建人', more: true, options: creators },
    {
      type: 'select',
      field: 'hasScreenshot',
      label: '有无截图',
      more: true,
      options: [
        { label: '有截图', value: '1' },
        { label: '无截图', value: '0' },
      ],
    },
    {
      type: 'select',
      field: 'hasPhone',
      label: '有无绑定手机',
      more: true,
      options: [
        { label: '有绑定手机', value: '1' },
        { label: '无绑定手机', value: '0' },
      ],
    },
    { type: 'select', field: 'recoveryStatus', label: '回收单', more: true, options: options(RECOVERY_STATUSES) },
    { type: 'select', field: 'recoveryEmployeeId', label: '回收客服', more: true, options: employeeOptions(ctx.lists) },
    {
      type: 'select',
      field: 'recoveryChannelId',
      label: '收号渠道',
      more: true,
      options: dictionaryOptions(ctx.lists, 'recovery_channel'),
      action: dictionaryAction('recovery_channel'),
    },
    {
      type: 'select',
      field: 'tagId',
      label: '账号标签',
      more: true,
      options: dictionaryOptions(ctx.lists, 'account_tag'),
      action: dictionaryAction('account_tag'),
    },
    {
      type: 'select',
      field: 'distributionTagId',
      label: '分发标签',
      more: true,
      options: dictionaryOptions(ctx.lists, 'distribution_tag'),
      action: dictionaryAction('distribution_tag'),
    },
    { type: 'select', field: 'listingChannelId', label: '上架店铺', options: ctx.platforms },
    { type: 'select', field: 'channelState', label: '店铺状态', options: options(CHANNEL_STATES) },
    {
      type: 'input',
      field: 'codes',
      label: '平台商品编号',
      placeholder: '可粘贴多个编号，空格、逗号或换行分隔，精确匹配',
    },
    { type: 'select', field: 'codeChannel', label: '编号所属平台', more: true, options: ctx.platforms },
    {
      type: 'select',
      field: 'reviewResult',
      label: '审核结果',
      more: true,
      options: options(['审核通过', '审核被拒']),
    },
    {
      type: 'select',
      field: 'dataIssue',
      label: '数据完整性',
      more: true,
      options: [
        ...(ctx.seesCost ? [{ label: '回收价缺失', value: 'cost-missing' }] : []),
        { label: '入库时间缺失', value: 'acquired-missing' },
        { label: '有待整理事项', value: 'organize' },
      ],
    },
    {
      type: 'select',
      field: 'dataSource',
      label: '数据来源',
      more: true,
      options: [
        { label: '本地录入', value: 'manual' },
        { label: '交易平台同步', value: 'sync' },
        { label: '客服系统', value: 'cs' },
      ],
    },
  )
  return schemas
}

const YES_NO = ['switch', 'checkbox']
const OPTION_KINDS = ['select', 'radio', 'multi_select', 'checkbox_group']
const SKIPPED = ['datetime', 'image']

/**
 * The chosen game's attribute filters, all "more": enabled, filterable attributes in an enabled group (or none),
 * not date-times or images.
 */
export function attributeFilterSchemas(form: AttributeForm | undefined): FilterSchema[] {
  if (!form) return []
  const enabledGroups = new Set(form.groups.filter((g) => g.enabled).map((g) => g.id))
  return form.definitions
    .filter((d) => d.enabled && d.filterable && (!d.groupId || enabledGroups.has(d.groupId)))
    .filter((d) => !SKIPPED.includes(d.controlType))
    .map((d): FilterSchema => {
      const field = `attribute.${d.id}`
      if (YES_NO.includes(d.controlType))
        return {
          type: 'select',
          field,
          label: d.label,
          more: true,
          options: [
            { label: '是', value: 'true' },
            { label: '否', value: 'false' },
          ],
        }
      if (OPTION_KINDS.includes(d.controlType))
        return {
          type: 'select',
          field,
          label: d.label,
          more: true,
          options: form.options
            .filter((o) => o.attributeId === d.id && o.enabled)
            .map((o) => ({ label: o.category ? `${o.category} / ${o.label}` : o.label, value: o.id })),
        }
      if (d.controlType === 'number') {
        const { min, max, integer } = d.rules
        if (integer && min !== undefined && max !== undefined && max - min + 1 <= 20 && max >= min)
          return {
            type: 'select',
            field,
            label: d.label,
            more: true,
            options: Array.from({ length: max - min + 1 }, (_, i) => ({
              label: `Lv.${min + i}`,
              value: String(min + i),
            })),
          }
        return {
          type: 'number-range',
          fields: [`attributeMin.${d.id}`, `attributeMax.${d.id}`],
          label: d.label,
          more: true,
          min: 0,
          placeholder: { start: '最低', end: '最高' },
        }
      }
      return { type: 'input', field, label: d.label, more: true, placeholder: `请输入${d.label}` }
    })
}
