// The declarative filter schemas that pages describe their filters with, and the runtime items made from them.
import type { FilterState } from './paths'

export type OptionValue = string | number | boolean

export interface FilterOption {
  label: string
  value: OptionValue
  disabled?: boolean
}

/** A list, or a function that returns a list or a promise of one. */
export type FilterOptionsSource = FilterOption[] | (() => FilterOption[] | Promise<FilterOption[]>)

export interface RangePlaceholder {
  start?: string
  end?: string
}

interface FilterSchemaBase {
  /** One dotted path into the filter state. */
  field?: string
  /** Two paths for ranges; one path per level for cascaders. */
  fields?: string[]
  label?: string
  /** Shown only in the "更多条件" group of the filter sheet. */
  more?: boolean
  /** Path of another filter that must hold a value before this one can be used. */
  dependsOn?: string
  /** `false`: no clear button. */
  clear?: boolean
}

export interface InputFilterSchema extends FilterSchemaBase {
  type: 'input'
  placeholder?: string
  /** Rendered as the page's search box. */
  fixed?: boolean
  /** `input`: search while typing; otherwise only on change. */
  event?: 'input' | 'change'
}

export interface SelectFilterSchema extends FilterSchemaBase {
  type: 'select'
  placeholder?: string
  options: FilterOptionsSource
  after?: (options: FilterOption[]) => FilterOption[]
  multiple?: boolean
  /** An extra command listed after the options. */
  action?: { label: string; onSelect: () => void }
}

export interface RadioFilterSchema extends FilterSchemaBase {
  type: 'radio'
  placeholder?: string
  options: FilterOptionsSource
  after?: (options: FilterOption[]) => FilterOption[]
}

export interface CascaderNode {
  label: string
  value: OptionValue
  /** The state path this node writes. */
  field: string
  /** `false`: a branch only, not a choice of its own. */
  selectable?: boolean
  children?: CascaderNode[]
}

export interface CascaderFilterSchema extends FilterSchemaBase {
  type: 'cascader'
  fields: string[]
  placeholder?: string
  options: () => CascaderNode[]
}

export interface NumberRangeFilterSchema extends FilterSchemaBase {
  type: 'number-range'
  fields: string[]
  min?: number
  max?: number
  /** Run on a copy of the state holding the new bounds: `true`, or the message to show. */
  validation?: (state: FilterState) => true | false | string
  placeholder?: RangePlaceholder
}

export interface DateRangeFilterSchema extends FilterSchemaBase {
  type: 'date-range'
  fields: string[]
  /** Longest span that can be chosen, in months. */
  months?: number
  placeholder?: RangePlaceholder
}

export type FilterSchema =
  | InputFilterSchema
  | SelectFilterSchema
  | RadioFilterSchema
  | CascaderFilterSchema
  | NumberRangeFilterSchema
  | DateRangeFilterSchema

/** The runtime wrapper of one schema. Cached by `key` so loaded options survive schema re-renders. */
export interface FilterItem<S extends FilterSchema = FilterSchema> {
  key: string
  fields: string[]
  label: string
  options: FilterOption[]
  loading: boolean
  schema: S
}
