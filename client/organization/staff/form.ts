// The two editors of the staff page: a department, and an employee with its login and roles.
import { z } from 'zod'
import { withinPasswordBytes } from '../password/rules'

/** The value of the select entries that stand for "none" (a select cannot carry an empty value). */
export const NONE = '__none__'

export const departmentSchema = z.object({
  name: z.string().trim().min(1, '请填写名称').max(50, '名称最多50字'),
  enabled: z.boolean(),
  parentId: z.string(),
})
export type DepartmentValues = z.input<typeof departmentSchema>

const USERNAME = /^[A-Za-z][A-Za-z0-9._-]{3,31}$/
export const USERNAME_RULE = '登录账号需为4–32位，字母开头，可含字母、数字和 . _ -'

/** Creating asks for a password; editing keeps the old one when the field stays empty. */
export function employeeSchema(creating: boolean) {
  return z.object({
    name: z.string().trim().min(1, '请填写员工姓名').max(50, '员工姓名最多50字'),
    enabled: z.boolean(),
    departmentId: z.string().min(1, '请填写所属部门'),
    username: z.string().trim().min(1, '请填写登录账号').regex(USERNAME, USERNAME_RULE),
    password: creating
      ? z.string().min(1, '请填写登录密码').refine(withinPasswordBytes, '登录密码需为8–72字节')
      : z.string().refine((value) => value === '' || withinPasswordBytes(value), '登录密码需为8–72字节'),
    roles: z.array(z.string()),
  })
}
export type EmployeeValues = z.input<ReturnType<typeof employeeSchema>>
