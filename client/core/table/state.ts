// The two-way bound pieces of table state, as the table's parts share them.
import type { Ref } from 'vue'
import type {
  PageState,
  PinningState,
  QueryParams,
  SelectionState,
  SortingState,
  TableSettings,
  VisibilityState,
} from './types'

export interface TableState {
  params: Ref<QueryParams>
  loading: Ref<boolean>
  error: Ref<boolean>
  page: Ref<PageState>
  sorting: Ref<SortingState>
  selection: Ref<SelectionState>
  visibility: Ref<VisibilityState>
  pinning: Ref<PinningState>
}

/** The table's settings as its parts read them: the props with their defaults applied. */
export type Settings<Row> = Readonly<
  Required<Pick<TableSettings<Row>, 'columns' | 'pagination' | 'paginationMode' | 'sortingMode' | 'selectable'>> &
    Omit<TableSettings<Row>, 'columns' | 'pagination' | 'paginationMode' | 'sortingMode' | 'selectable'>
>

/** Moves to the first page (a new filter, sort or page size makes the current page meaningless). */
export function toFirstPage(page: Ref<PageState>): void {
  if (page.value.pageIndex !== 0) page.value = { ...page.value, pageIndex: 0 }
}
