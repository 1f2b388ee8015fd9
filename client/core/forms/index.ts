// Forms: zod schemas on vee-validate, with the service's field messages put on their inputs.
export {
  useSchemaForm,
  schemaMessages,
  fieldOfPath,
  type SchemaForm,
  type SchemaFormOptions,
  type FieldProblem,
  type FieldMessages,
  type SubmitHooks,
} from './useSchemaForm'
