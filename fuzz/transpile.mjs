// Turns one client TypeScript module into a script for the fuzz harnesses: type-only imports vanish, exports
// land on an `exports` object the harness provides. Usage: node fuzz/transpile.mjs IN.ts OUT.js
import fs from 'node:fs'
import ts from 'typescript'

const [input, output] = process.argv.slice(2)
const source = fs.readFileSync(input, 'utf8')
const result = ts.transpileModule(source, {
  compilerOptions: { module: ts.ModuleKind.CommonJS, target: ts.ScriptTarget.ES2020, verbatimModuleSyntax: false },
  fileName: input,
})
if (/\brequire\(/.test(result.outputText)) {
  console.error(`${input} imports values from other modules; the harness can only load it alone`)
  process.exit(1)
}
fs.writeFileSync(output, result.outputText)
