// The company profile and the business settings as their forms read them.
import { z } from 'zod'

export const MAX_LOGO_BYTES = 2097152
export const LOGO_TYPES = ['image/png', 'image/jpeg']
export const LOGO_RULE = '请选择2MiB以内的PNG或JPEG图片'

const text = (max: number, message: string) => z.string().trim().max(max, message)

export const companySchema = z.object({
  name: z.string().trim().min(1, '请输入公司名称').max(50, '公司名称最多50字'),
  shortName: text(20, '公司简称最多20字'),
  contact: text(20, '联系人最多20字'),
  phone: text(30, '联系电话最多30字'),
  address: text(100, '地址最多100字'),
  intro: text(200, '简介最多200字'),
  logo: z.string(),
})
export type CompanyValues = z.input<typeof companySchema>

/** Whether a chosen file may become the logo: PNG or JPEG of at most 2 MiB. */
export const acceptableLogo = (file: { type: string; size: number }) =>
  LOGO_TYPES.includes(file.type) && file.size <= MAX_LOGO_BYTES

/** The reminder days as typed (a number field may hand over text or a number); the output is the whole number. */
export const accountSettingsSchema = z.object({
  saleWaitReminderDays: z.coerce
    .string()
    .trim()
    .min(1, '请输入天数')
    .refine((value) => /^-?\d+$/.test(value), '须为整数')
    .refine((value) => !/^-?\d+$/.test(value) || Number(value) >= 1, '最少 1 天')
    .refine((value) => !/^-?\d+$/.test(value) || Number(value) <= 365, '最多 365 天')
    .transform(Number),
})
