// The one way a form is wired: a zod schema validated by vee-validate, messages shown once the user has tried to
// send, sending guarded against a second press, and a service failure that names a request field (`field`, a path
// such as "password" or "views[2].name") put on that field until the user edits it.
import { toTypedSchema } from '@vee-validate/zod'
import { useForm, type GenericObject } from 'vee-validate'
import { computed, reactive, ref, shallowRef, type ComputedRef, type Ref } from 'vue'
import type { z } from 'zod'
import { isApiError, reportFailure } from '@/core/api'

export interface FieldProblem {
  /** The field's path. */
  field: string
  message: string
}

export type FieldMessages = Partial<Record<string, string>>

export interface SchemaFormOptions<Values> {
  /** The starting values; their key order is the order of the fields on the page. */
  initialValues: Values
}

export interface SubmitHooks {
  /** The form did not pass its schema; the first problem in page order (to focus its input, say). */
  invalid?: (problem: FieldProblem) => void
}

export interface SchemaForm<Values extends GenericObject, Output> {
  /** One model per field for `v-model`; an edit by the user drops the service's message on that field. */
  fields: Values
  /** Messages to show, by field path: the schema's once the user tried to send, and the service's. */
  errors: ComputedRef<FieldMessages>
  /** The first of `errors` in page order. */
  firstError: ComputedRef<FieldProblem | null>
  /** The action of `submit` is running. */
  submitting: Ref<boolean>
  /**
   * A handler for the form's submit event: validates, then runs `action` with the schema's output. A failure of
   * the action is reported (shown once, whoever reports it) and, when it names one of this form's fields, put on it.
   */
  submit(action: (values: Output) => Promise<void>, hooks?: SubmitHooks): () => Promise<void>
  /** Sets values from code (clearing a password after a refusal, say); messages stay as they are. */
  setValues(values: Partial<Values>): void
  /** Back to the starting values, with no messages. */
  reset(): void
}

/** The field a path belongs to: "views[2].name" belongs to "views". */
export const fieldOfPath = (path: string): string => path.split(/[.[]/, 1)[0]

export function useSchemaForm<Schema extends z.ZodTypeAny>(
  schema: Schema,
  options: SchemaFormOptions<z.input<Schema>>,
): SchemaForm<z.input<Schema>, z.output<Schema>> {
  type Values = z.input<Schema>
  const order = Object.keys(options.initialValues)
  const form = useForm<GenericObject, z.output<Schema>>({
    validationSchema: toTypedSchema(schema),
    initialValues: options.initialValues,
  })
  const attempted = ref(false)
  const submitting = ref(false)
  const service = shallowRef<FieldMessages>({})
  let validating = false

  function dropServiceMessages(field: string) {
    const kept = Object.entries(service.value).filter(([path]) => fieldOfPath(path) !== field)
    if (kept.length !== Object.keys(service.value).length) service.value = Object.fromEntries(kept)
  }

  const fields = reactive(
    Object.fromEntries(
      order.map((field) => {
        const [model] = form.defineField(field)
        const bound = computed({
          get: () => model.value,
          set: (value) => {
            dropServiceMessages(field)
            model.value = value
          },
        })
        return [field, bound]
      }),
    ),
  ) as Values

  const errors = computed<FieldMessages>(() => {
    const shown: FieldMessages = {}
    if (attempted.value)
      for (const [path, message] of Object.entries(form.errors.value)) if (message) shown[path] = message
    return { ...shown, ...service.value }
  })

  const firstError = computed<FieldProblem | null>(() => {
    const entries = Object.entries(errors.value).filter((entry): entry is [string, string] => !!entry[1])
    for (const field of order) {
      const hit = entries.find(([path]) => fieldOfPath(path) === field)
      if (hit) return { field: hit[0], message: hit[1] }
    }
    return null
  })

  /** Puts a service failure on its field; a failure naming no field of this form stays with the toast. */
  function adoptFailure(error: unknown) {
    if (!isApiError(error) || !error.field || !order.includes(fieldOfPath(error.field))) return
    service.value = { ...service.value, [error.field]: error.message }
  }

  function submit(action: (values: z.output<Schema>) => Promise<void>, hooks: SubmitHooks = {}) {
    return async () => {
      if (submitting.value || validating) return
      validating = true
      attempted.value = true
      service.value = {}
      let result: Awaited<ReturnType<typeof form.validate>>
      try {
        result = await form.validate()
      } finally {
        validating = false
      }
      if (!result.valid) {
        if (firstError.value) hooks.invalid?.(firstError.value)
        return
      }
      attempted.value = false
      submitting.value = true
      try {
        await action(result.values as z.output<Schema>)
      } catch (error) {
        adoptFailure(error)
        reportFailure(error)
      } finally {
        submitting.value = false
      }
    }
  }

  return {
    fields,
    errors,
    firstError,
    submitting,
    submit,
    setValues: (values) => form.setValues(values, false),
    reset() {
      attempted.value = false
      service.value = {}
      form.resetForm({ values: options.initialValues })
    },
  }
}

/** The schema's message for every failing field of `values` (the first one per path), without a form. */
export function schemaMessages(schema: z.ZodTypeAny, values: unknown): FieldMessages {
  const result = schema.safeParse(values)
  if (result.success) return {}
  const messages: FieldMessages = {}
  for (const issue of result.error.issues) {
    const path = issue.path.reduce<string>(
      (text, part) => (typeof part === 'number' ? `${text}[${part}]` : text ? `${text}.${part}` : part),
      '',
    )
    messages[path] ??= issue.message
  }
  return messages
}
