import { describe, expect, it } from 'vitest'
import { schemaMessages } from '@/core/forms'
import { emptyServer, serverForm } from './game-servers/form'
import { emptyGame, gameForm } from './games/form'

describe('the editors’ forms', () => {
  it.each([
    ['a game named', gameForm, { ...emptyGame, name: ' 原神 ' }, {}],
    ['a game without a name', gameForm, emptyGame, { name: '请填写名称' }],
    ['a lower-case code', gameForm, { ...emptyGame, name: '原神', code: 'ys' }, { code: '编码为大写字母或数字' }],
    ['a long vendor', gameForm, { ...emptyGame, name: '原神', vendor: '网'.repeat(33) }, { vendor: '最多 32 个字' }],
    ['a server named', serverForm, { ...emptyServer, name: '官服', code: 'GF' }, {}],
    ['a server without a name', serverForm, emptyServer, { name: '请填写名称' }],
    [
      'a server code with a dash',
      serverForm,
      { ...emptyServer, name: '官服', code: 'G-F' },
      { code: '编码为大写字母或数字' },
    ],
  ])('%s', (_, schema, values, messages) => {
    expect(schemaMessages(schema, values)).toEqual(messages)
  })
})
