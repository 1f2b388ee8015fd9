import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import RichText from './RichText.vue'

const html = (content: unknown) => mount(RichText, { props: { content } }).html()

describe('rich text', () => {
  it.each([
    ['a script element with its text', '<p>报表</p><script>alert(1)</script>', /alert/],
    [
      'event handler attributes',
      '<p onclick="alert(1)">报表</p><img src=x onerror="alert(1)">',
      /onclick|onerror|<img/,
    ],
    ['script links', '<a href="javascript:alert(1)">看</a>', /javascript/],
    ['styles and frames', '<style>p{}</style><iframe srcdoc="x"></iframe><p style="x">a</p>', /style|iframe/],
  ])('drops %s', (_name, content, forbidden) => {
    const out = html(content)
    expect(out).not.toMatch(forbidden)
  })

  it('keeps text, structure and safe links', () => {
    const out = html(
      '<h2>周报</h2><p>销售额 <strong>1,200</strong><br>利润</p><ul><li>甲</li></ul><a href="https://example.com/r">详情</a>',
    )
    expect(out).toContain('<h2>周报</h2>')
    expect(out).toContain('<strong>1,200</strong>')
    expect(out).toContain('<li>甲</li>')
    expect(out).toContain('href="https://example.com/r"')
    expect(out).toContain('rel="noopener noreferrer"')
  })

  it('renders an editor document and treats its text as text', () => {
    const out = html({
      type: 'doc',
      content: [
        { type: 'heading', attrs: { level: 3 }, content: [{ type: 'text', text: '月报' }] },
        { type: 'paragraph', content: [{ type: 'text', text: '<b>x</b>', marks: [{ type: 'bold' }] }] },
        {
          type: 'paragraph',
          content: [{ type: 'text', text: '链接', marks: [{ type: 'link', attrs: { href: 'javascript:alert(1)' } }] }],
        },
      ],
    })
    expect(out).toContain('<h3>月报</h3>')
    expect(out).toContain('<strong>&lt;b&gt;x&lt;/b&gt;</strong>')
    expect(out).not.toContain('javascript')
  })
})
