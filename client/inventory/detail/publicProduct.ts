// The public product copy as the dealer pastes it into a listing: title, description and one line per public
// attribute, joined by line breaks.
import type { PublicAttribute, PublicProduct } from './api'

export const EMPTY_COPY = '暂无商品文案'

export function attributeText(value: PublicAttribute['displayValue']): string {
  if (Array.isArray(value)) return value.length ? value.join('、') : '无选项'
  if (typeof value === 'boolean') return value ? '是' : '否'
  if (value === null) return ''
  return String(value)
}

export function publicCopy(product: PublicProduct): string {
  const lines = [
    product.productTitle.trim(),
    product.productDescription.trim(),
    ...product.attributes.map((a) => `${a.label}：${attributeText(a.displayValue)}${a.unit}`),
  ].filter((line) => line !== '')
  return lines.length ? lines.join('\n') : EMPTY_COPY
}

export const imageCaption = (purpose: string) => (purpose === 'cover' ? '商品首图' : '商品详情图')
