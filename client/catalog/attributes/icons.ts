// The icon of each control kind, shared by the palette, the canvas and the properties panel.
import {
  AlignLeft,
  Calendar,
  CircleDot,
  Hash,
  Image,
  ListChecks,
  SquareCheck,
  SquareChevronDown,
  ToggleRight,
  Type,
} from 'lucide-vue-next'
import type { Component } from 'vue'
import type { ControlType } from '../api'

export const KIND_ICONS: Record<ControlType, Component> = {
  text: Type,
  textarea: AlignLeft,
  number: Hash,
  datetime: Calendar,
  image: Image,
  select: SquareChevronDown,
  multi_select: ListChecks,
  radio: CircleDot,
  switch: ToggleRight,
  checkbox: SquareCheck,
  checkbox_group: ListChecks,
}
