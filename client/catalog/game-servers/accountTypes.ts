// The checks of the account-type rows before they are sent.
export interface TypeRow {
  key: number
  name: string
  code: string
  enabled: boolean
}

const CODE = /^[A-Z0-9]{0,16}$/

export function accountTypeProblems(rows: readonly TypeRow[]): {
  rows: Record<number, { name?: string; code?: string }>
  repeated: boolean
} {
  const out: Record<number, { name?: string; code?: string }> = {}
  for (const row of rows) {
    const name = row.name.trim()
    const problem: { name?: string; code?: string } = {}
    if (name === '') problem.name = '请填写名称'
    else if ([...name].length > 32) problem.name = '最多 32 个字'
    if (!CODE.test(row.code.trim())) problem.code = '编码为 1～16 位大写字母或数字，留空自动生成'
    if (problem.name || problem.code) out[row.key] = problem
  }
  const names = rows.map((r) => r.name.trim()).filter((n) => n !== '')
  return { rows: out, repeated: new Set(names).size !== names.length }
}
