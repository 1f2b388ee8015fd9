import { describe, expect, it } from 'vitest'
import {
  ATTRIBUTE_IMAGES_MAX,
  addAttributeImages,
  addImages,
  attributeImagesOf,
  attributeValuesAfterUpload,
  moveForward,
  removeImage,
  replaceImage,
  type PendingImage,
} from './screenshots'

const image = (key: string, purpose = ''): PendingImage => ({
  key,
  purpose,
  data: key,
  mimeType: 'image/png',
  url: '',
  name: key,
})
const keys = (list: PendingImage[]) => list.map((i) => `${i.purpose}:${i.key}`)

describe('pending screenshots', () => {
  const start = [image('c1', 'cover'), image('g1', 'game'), image('w1', 'wallet'), image('g2', 'game')]

  it.each<[string, () => PendingImage[], string[]]>([
    [
      'a single-image purpose takes only the last file, in place',
      () => addImages(start, 'cover', [image('c2'), image('c3')]),
      ['cover:c3', 'game:g1', 'wallet:w1', 'game:g2'],
    ],
    [
      'an empty single-image purpose takes the last file',
      () => addImages(start, 'identity', [image('i1'), image('i2')]),
      ['cover:c1', 'game:g1', 'wallet:w1', 'game:g2', 'identity:i2'],
    ],
    [
      'a several-image purpose takes all',
      () => addImages(start, 'game', [image('g3'), image('g4')]),
      ['cover:c1', 'game:g1', 'wallet:w1', 'game:g2', 'game:g3', 'game:g4'],
    ],
    [
      'replacing keeps the place and purpose',
      () => replaceImage(start, 'g1', image('g9')),
      ['cover:c1', 'game:g9', 'wallet:w1', 'game:g2'],
    ],
    ['removing', () => removeImage(start, 'w1'), ['cover:c1', 'game:g1', 'game:g2']],
    [
      'moving forward swaps with the previous image of its purpose across others',
      () => moveForward(start, 'g2'),
      ['cover:c1', 'game:g2', 'wallet:w1', 'game:g1'],
    ],
    ['the first of a purpose stays', () => moveForward(start, 'g1'), ['cover:c1', 'game:g1', 'wallet:w1', 'game:g2']],
  ])('%s', (_name, change, expected) => {
    expect(keys(change())).toEqual(expected)
  })
})

describe('pending images of image attributes', () => {
  it('queue with the other pending images, each attribute up to its limit', () => {
    const eight = Array.from({ length: 8 }, (_, i) => image(`a${i}`))
    let { list, leftOut } = addAttributeImages([image('c1', 'cover')], 'shots', eight)
    expect(leftOut).toBe(0)
    ;({ list, leftOut } = addAttributeImages(list, 'shots', [image('a8'), image('a9'), image('a10')]))
    expect(leftOut).toBe(2)
    expect(attributeImagesOf(list, 'shots')).toHaveLength(ATTRIBUTE_IMAGES_MAX)
    expect(attributeImagesOf(list, 'shots').every((i) => i.purpose === 'attribute')).toBe(true)
    // Another attribute has room of its own; the ordinary screenshots stay where they were.
    ;({ list, leftOut } = addAttributeImages(list, 'heroes', [image('h1')]))
    expect([leftOut, attributeImagesOf(list, 'heroes').map((i) => i.key)]).toEqual([0, ['h1']])
    expect(list[0].key).toBe('c1')
    expect(addImages(list, 'cover', [image('c2')]).filter((i) => i.purpose === 'attribute')).toHaveLength(10)
  })

  it("become the attributes' values in the order queued, without the uploads that failed", () => {
    const list = [
      ...addAttributeImages([image('c1', 'cover')], 'shots', [image('a1'), image('a2'), image('a3')]).list,
      ...addAttributeImages([], 'heroes', [image('h1')]).list,
    ]
    const uploaded = new Map([
      ['c1', 'id-c1'],
      ['a1', 'id-a1'],
      ['a3', 'id-a3'],
    ])
    expect(attributeValuesAfterUpload(list, uploaded)).toEqual({ shots: ['id-a1', 'id-a3'] })
    expect(attributeValuesAfterUpload([image('c1', 'cover')], uploaded)).toEqual({})
  })
})
