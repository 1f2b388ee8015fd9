import { describe, expect, it } from 'vitest'
import { addImages, moveForward, removeImage, replaceImage, type PendingImage } from './screenshots'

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
