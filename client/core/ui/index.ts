// The UI kit: thin styled components over Reka UI primitives, with the design tokens of theme.css.
export { default as Button } from './Button.vue'
export { default as Input } from './Input.vue'
export { default as Badge } from './Badge.vue'
export { default as Skeleton } from './Skeleton.vue'
export { default as Spinner } from './Spinner.vue'
export { default as Checkbox } from './Checkbox.vue'
export { default as Switch } from './Switch.vue'
export { default as Textarea } from './Textarea.vue'
export { default as Select } from './Select.vue'
export type { SelectOption } from './Select.vue'
export { default as Tooltip } from './Tooltip.vue'
export { default as Toaster } from './Toaster.vue'

export { DialogRoot as Dialog, DialogTrigger, DialogClose } from 'reka-ui'
export { default as DialogContent } from './DialogContent.vue'
export { default as DialogTitle } from './DialogTitle.vue'
export { default as DialogDescription } from './DialogDescription.vue'
export { default as DialogFooter } from './DialogFooter.vue'

export {
  AlertDialogRoot as AlertDialog,
  AlertDialogTrigger,
  AlertDialogTitle,
  AlertDialogDescription,
  AlertDialogAction,
  AlertDialogCancel,
} from 'reka-ui'
export { default as AlertDialogContent } from './AlertDialogContent.vue'

export { DialogRoot as Sheet, DialogTrigger as SheetTrigger, DialogClose as SheetClose } from 'reka-ui'
export { default as SheetContent } from './SheetContent.vue'
export { default as SheetTitle } from './DialogTitle.vue'
export { default as SheetDescription } from './DialogDescription.vue'

export { PopoverRoot as Popover, PopoverTrigger, PopoverAnchor, PopoverClose } from 'reka-ui'
export { default as PopoverContent } from './PopoverContent.vue'

export { TooltipProvider } from 'reka-ui'

export { DropdownMenuRoot as DropdownMenu, DropdownMenuTrigger, DropdownMenuGroup, DropdownMenuSub } from 'reka-ui'
export { default as DropdownMenuContent } from './DropdownMenuContent.vue'
export { default as DropdownMenuItem } from './DropdownMenuItem.vue'
export { default as DropdownMenuLabel } from './DropdownMenuLabel.vue'
export { default as DropdownMenuSeparator } from './DropdownMenuSeparator.vue'
export { default as DropdownMenuSubTrigger } from './DropdownMenuSubTrigger.vue'
export { default as DropdownMenuSubContent } from './DropdownMenuSubContent.vue'

export { TabsRoot as Tabs } from 'reka-ui'
export { default as TabsList } from './TabsList.vue'
export { default as TabsTrigger } from './TabsTrigger.vue'
export { default as TabsContent } from './TabsContent.vue'

export { cn, type ClassValue } from './cn'
export { TONES, toneClass, toneInkClass, toneSolidClass, enabledTone, type Tone } from './tones'
export { buttonVariants, buttonSizes, type ButtonVariant, type ButtonSize } from './variants'
