// The control kinds of attribute fields: their labels, the value kind each stores and where the designer offers them.
import type { AttributeOption, ControlType, ValueType } from '../api'

export type PaletteSection = '输入组件' | '选择组件'

export interface ControlKind {
  control: ControlType
  label: string
  value: ValueType
  /** Where the palette offers it; none for kinds kept only for existing fields. */
  palette?: PaletteSection
}

export const CONTROL_KINDS: readonly ControlKind[] = [
  { control: 'text', label: '文本', value: 'string', palette: '输入组件' },
  { control: 'textarea', label: '长文本', value: 'string', palette: '输入组件' },
  { control: 'number', label: '数字', value: 'number', palette: '输入组件' },
  { control: 'datetime', label: '日期时间', value: 'datetime', palette: '输入组件' },
  { control: 'image', label: '图片', value: 'image', palette: '输入组件' },
  { control: 'select', label: '单选下拉', value: 'option', palette: '选择组件' },
  { control: 'multi_select', label: '多选下拉', value: 'option_list', palette: '选择组件' },
  { control: 'radio', label: '单选按钮', value: 'option', palette: '选择组件' },
  { control: 'switch', label: '开关', value: 'boolean', palette: '选择组件' },
  { control: 'checkbox', label: '复选框', value: 'boolean' },
  { control: 'checkbox_group', label: '多选框组', value: 'option_list' },
]

export function controlKind(control: ControlType): ControlKind {
  return CONTROL_KINDS.find((kind) => kind.control === control) ?? CONTROL_KINDS[0]
}

export function valueTypeOf(control: ControlType): ValueType {
  return controlKind(control).value
}

/** Only option and option_list values are option ids; only those kinds have options. */
export function carriesOptions(value: ValueType): boolean {
  return value === 'option' || value === 'option_list'
}

/** "{category} / {label}", the label alone without a category, "未命名选项" for an empty label. */
export function optionLabel(option: Pick<AttributeOption, 'label' | 'category'>): string {
  const label = option.label.trim() === '' ? '未命名选项' : option.label
  return option.category && option.category.trim() !== '' ? `${option.category} / ${label}` : label
}
