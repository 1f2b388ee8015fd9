// Every variant of the kit, declared once.
export const buttonVariants = {
  primary: 'bg-brand-fill text-brand-ink hover:bg-brand-fill-hover shadow-sm',
  secondary: 'bg-surface-muted text-ink border border-border hover:bg-surface-hover',
  outline: 'border border-border-strong bg-surface text-ink hover:bg-surface-hover',
  ghost: 'text-ink-muted hover:bg-surface-hover hover:text-ink',
  danger: 'bg-danger text-white hover:bg-danger-hover shadow-sm',
  link: 'text-brand underline-offset-4 hover:underline px-0 h-auto',
} as const
export type ButtonVariant = keyof typeof buttonVariants

export const buttonSizes = {
  sm: 'h-7 px-2.5 text-sm gap-1',
  md: 'h-8 px-3.5 text-base gap-1.5',
  lg: 'h-10 px-5 text-lg gap-2',
  icon: 'size-8 p-0',
  'icon-sm': 'size-7 p-0',
} as const
export type ButtonSize = keyof typeof buttonSizes

export const controlBase =
  'flex h-8 w-full rounded-control border border-border-strong bg-surface px-2.5 text-base text-ink placeholder:text-ink-subtle ' +
  'focus-visible:outline-none focus-visible:border-brand focus-visible:ring-2 focus-visible:ring-ring disabled:cursor-not-allowed disabled:opacity-50 ' +
  'aria-[invalid=true]:border-danger'

export const popupSurface = 'z-50 rounded-card border border-border bg-surface text-ink shadow-pop outline-none'

export const menuItem =
  'relative flex cursor-default select-none items-center gap-2 rounded-[4px] px-2 py-1.5 text-base outline-none ' +
  'data-[highlighted]:bg-surface-hover data-[disabled]:pointer-events-none data-[disabled]:opacity-50'

export const overlay = 'fixed inset-0 z-50 bg-overlay'
