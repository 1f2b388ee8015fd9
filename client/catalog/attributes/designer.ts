// The designer's shared state for the palette, the canvas and the properties panel: the working copy, the
// selection and the few commands they issue. Provided by the attribute dialog.
import { inject, nextTick, provide, ref, type InjectionKey, type Ref } from 'vue'
import type { ControlType } from '../api'
import {
  addFieldByClick,
  addGroup,
  copyField,
  moveField,
  moveGroup,
  orderedGroups,
  sectionFields,
  addField,
  type FieldRow,
  type GroupRow,
  type Selection,
  type WorkingCopy,
} from './workingCopy'

/** What the palette hands to the canvas while dragging: a new field of a kind, or a new group. */
export interface PaletteItem {
  palette: ControlType | 'group'
}
export const isPaletteItem = (item: unknown): item is PaletteItem =>
  !!item && typeof item === 'object' && 'palette' in item

export interface Designer {
  copy: WorkingCopy
  selection: Ref<Selection>
  readOnly: Ref<boolean>
  select(selection: Selection): void
  addByClick(kind: ControlType | 'group'): void
  duplicate(field: FieldRow): void
  /** Asks the dialog to delete the row (it confirms and calls the service). */
  remove(row: Selection): void
  /** Lists of a section as the drag-and-drop lists read and write them. */
  fieldList(groupId: string): { get(): (FieldRow | PaletteItem)[]; set(next: (FieldRow | PaletteItem)[]): void }
  groupList(): { get(): (GroupRow | PaletteItem)[]; set(next: (GroupRow | PaletteItem)[]): void }
  /** Set when a new row was made, so its name box takes the focus. */
  focusRequest: Ref<number>
  /** What is being dragged, from the palette or the canvas, so the canvas shows where it may land. */
  dragging: Ref<'field' | 'group' | null>
}

const KEY: InjectionKey<Designer> = Symbol('attribute-designer')

/** The element that moved between two orders of the same list. */
function movedIn<T>(before: T[], after: T[]): T | undefined {
  const i = before.findIndex((item, index) => after[index] !== item)
  if (i < 0) return undefined
  return after[i] === before[i + 1] ? before[i] : after[i]
}

export function provideDesigner(copy: WorkingCopy, readOnly: Ref<boolean>, remove: (row: Selection) => void): Designer {
  const selection = ref<Selection>(null) as Ref<Selection>
  const focusRequest = ref(0)
  const dragging = ref<'field' | 'group' | null>(null)

  function select(next: Selection) {
    selection.value = next
  }
  function selectNew(next: Selection) {
    selection.value = next
    void nextTick(() => (focusRequest.value += 1))
  }

  const designer: Designer = {
    copy,
    selection,
    readOnly,
    focusRequest,
    dragging,
    select,
    addByClick(kind) {
      if (readOnly.value) return
      if (kind === 'group') return selectNew({ kind: 'group', row: addGroup(copy) })
      selectNew({ kind: 'field', row: addFieldByClick(copy, kind, selection.value) })
    },
    duplicate(field) {
      if (readOnly.value) return
      selectNew({ kind: 'field', row: copyField(copy, field) })
    },
    remove,
    fieldList(groupId) {
      return {
        get: () => sectionFields(copy, groupId),
        set(next) {
          if (readOnly.value) return
          const current = sectionFields(copy, groupId)
          // Something left this section: the section it went to does the move.
          if (next.length < current.length) return
          const arrived = next.find((item) => isPaletteItem(item) || !current.includes(item as FieldRow))
          const moved = arrived ?? movedIn<FieldRow | PaletteItem>(current, next)
          if (!moved) return
          const at = next.indexOf(moved)
          const before = next.slice(at + 1).find((item): item is FieldRow => !isPaletteItem(item) && item !== moved)
          if (isPaletteItem(moved)) {
            if (moved.palette === 'group') return
            selectNew({ kind: 'field', row: addField(copy, moved.palette, groupId, before) })
          } else {
            moveField(copy, moved, groupId, before)
          }
        },
      }
    },
    groupList() {
      return {
        get: () => orderedGroups(copy),
        set(next) {
          if (readOnly.value) return
          const current = orderedGroups(copy)
          const arrived = next.find((item) => isPaletteItem(item))
          const moved = arrived ?? movedIn<GroupRow | PaletteItem>(current, next)
          if (!moved) return
          const at = next.indexOf(moved)
          const before = next.slice(at + 1).find((item): item is GroupRow => !isPaletteItem(item) && item !== moved)
          if (isPaletteItem(moved)) {
            if (moved.palette !== 'group') return
            const row = addGroup(copy)
            moveGroup(copy, row, before)
            selectNew({ kind: 'group', row })
          } else {
            moveGroup(copy, moved, before)
          }
        },
      }
    },
  }
  provide(KEY, designer)
  return designer
}

export function useDesigner(): Designer {
  const designer = inject(KEY)
  if (!designer) throw new Error('useDesigner outside the attribute designer')
  return designer
}
