import { describe, expect, it } from 'vitest'
import { areaPath, hoverIndex, linePath, sparkPoints, tangents } from './sparkline'

describe('Sparkline geometry', () => {
  it.each([
    ['one value', [7]],
    ['equal values', [3, 3, 3, 3]],
  ])('%s draws a flat line through the middle, across the whole width', (_name, values) => {
    const points = sparkPoints(values, 24)
    expect(points.every((p) => p.y === 12)).toBe(true)
    expect(points[0].x).toBe(0)
    expect(points.at(-1)!.x).toBe(100)
    expect(linePath(points)).toMatch(/^M0,12 C.* 100,12$/)
    expect(tangents(points).every((m) => m === 0)).toBe(true)
  })

  it('spreads points over 100 units and maps values between 3 and height - 3', () => {
    const points = sparkPoints([0, 5, 10], 24)
    expect(points).toEqual([
      { x: 0, y: 21 },
      { x: 50, y: 12 },
      { x: 100, y: 3 },
    ])
  })

  it('uses the adjacent slope at the ends and the mean of equal-sign slopes inside', () => {
    const points = sparkPoints([0, 5, 10], 24)
    const [first, middle, last] = tangents(points)
    expect(first).toBeCloseTo(-9 / 50)
    expect(last).toBeCloseTo(-9 / 50)
    expect(middle).toBeCloseTo(-9 / 50)
  })

  it('has a zero tangent at a turn and next to a flat side', () => {
    expect(tangents(sparkPoints([0, 10, 0], 24))[1]).toBe(0)
    expect(tangents(sparkPoints([0, 10, 10, 4], 24)).slice(1, 3)).toEqual([0, 0])
  })

  it('places control points a third of the way along the tangents', () => {
    const points = sparkPoints([0, 10, 0], 30)
    // y: 27, 3, 27; slopes -24/50 and +24/50; tangents -0.48, 0, 0.48
    expect(linePath(points)).toBe('M0,27 C16.667,19 33.333,3 50,3 C66.667,3 83.333,19 100,27')
  })

  it('closes the area along the bottom', () => {
    expect(areaPath(sparkPoints([1, 2], 24), 24)).toMatch(/ L100,24 L0,24 Z$/)
  })

  it.each([
    [0, 5, 0],
    [0.49, 5, 2],
    [0.51, 5, 2],
    [1, 5, 4],
    [-3, 5, 0],
    [7, 5, 4],
    [0.5, 1, 0],
  ])('hover at %s of %s points picks %s', (x, count, index) => {
    expect(hoverIndex(x, count)).toBe(index)
  })
})
