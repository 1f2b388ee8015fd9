// The zod schema of the standard fields of the account form. Which fields are required depends on the chosen game
// (its account types, servers and field settings), so the schema reads the form's context at each validation:
// one schema for the field set the game makes.
import { z } from 'zod'
import { STANDARD_FIELDS, fieldState, labelIn, type FormContext, type StandardValues } from './fields'

export const LENGTH_MESSAGE = '请输入符合长度要求的内容'
export const AMOUNT_MESSAGE = '金额最多两位小数'
const AMOUNT = /^\d{1,13}(\.\d{1,2})?$/

const text = z.string()

export interface SchemaContext extends FormContext {
  /** The values the form started from: lengths are measured only on what the user changed. */
  initial: StandardValues
}

export function standardSchema(context: () => SchemaContext) {
  return z
    .object({
      gameId: text,
      accountType: text,
      serverId: text,
      loginAccount: text,
      uid: text,
      password: text,
      realNameStatus: text,
      costPrice: text,
      sellingPrice: text,
      negotiable: z.boolean(),
      recoveryEmployeeId: text,
      recoveryChannelId: text,
      recoveryPaidAt: text,
      distributionTagId: text,
      tagIds: z.array(z.string()),
      boundPhone: text,
      rebindAt: text,
      sellerPhone: text,
      notes: text,
      productTitle: text,
      productDescription: text,
    })
    .superRefine((values, issues) => {
      const ctx = context()
      const fail = (key: string, message: string) => issues.addIssue({ code: 'custom', path: [key], message })
      for (const field of STANDARD_FIELDS) {
        const state = fieldState(field.key, ctx, values)
        const value = values[field.key]
        const empty = Array.isArray(value) ? value.length === 0 : typeof value === 'string' && value.trim() === ''
        if (empty) {
          if (state.required && state.shown) fail(field.key, `请填写${labelIn(field, ctx.mode)}`)
          continue
        }
        if (typeof value !== 'string' || value === ctx.initial[field.key]) continue
        if (field.maxLength !== undefined && [...value].length > field.maxLength) fail(field.key, LENGTH_MESSAGE)
        if ((field.key === 'costPrice' || field.key === 'sellingPrice') && !AMOUNT.test(value.trim()))
          fail(field.key, AMOUNT_MESSAGE)
      }
    })
}

export type StandardSchema = ReturnType<typeof standardSchema>
export type { StandardValues }
