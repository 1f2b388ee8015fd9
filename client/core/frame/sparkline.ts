// Geometry of the small line chart: monotone-looking cubic segments through the points.

export interface Point {
  x: number
  y: number
}

export const SPARK_WIDTH = 100

export function sparkPoints(values: readonly number[], height: number): Point[] {
  if (values.length === 0) return []
  const max = Math.max(...values)
  const min = Math.min(...values)
  const flat = max === min
  const span = max - min || 1
  const y = (v: number) => (flat ? height / 2 : 3 + (1 - (v - min) / span) * (height - 6))
  // One value still draws a flat line across the whole width.
  if (values.length === 1)
    return [
      { x: 0, y: y(values[0]) },
      { x: SPARK_WIDTH, y: y(values[0]) },
    ]
  return values.map((v, i) => ({ x: (i * SPARK_WIDTH) / (values.length - 1), y: y(v) }))
}

/** Tangent per point: the adjacent slope at the ends; inside, 0 at a turn (or a flat side), else the mean. */
export function tangents(points: readonly Point[]): number[] {
  const n = points.length
  if (n < 2) return points.map(() => 0)
  const slopes = points.slice(1).map((p, i) => (p.y - points[i].y) / (p.x - points[i].x))
  return points.map((_, i) => {
    if (i === 0) return slopes[0]
    if (i === n - 1) return slopes[n - 2]
    const [before, after] = [slopes[i - 1], slopes[i]]
    return before === 0 || after === 0 || Math.sign(before) !== Math.sign(after) ? 0 : (before + after) / 2
  })
}

const r = (n: number) => Math.round(n * 1000) / 1000

export function linePath(points: readonly Point[]): string {
  if (points.length === 0) return ''
  const m = tangents(points)
  let d = `M${r(points[0].x)},${r(points[0].y)}`
  for (let i = 0; i < points.length - 1; i++) {
    const a = points[i]
    const b = points[i + 1]
    const third = (b.x - a.x) / 3
    d += ` C${r(a.x + third)},${r(a.y + m[i] * third)} ${r(b.x - third)},${r(b.y - m[i + 1] * third)} ${r(b.x)},${r(b.y)}`
  }
  return d
}

export function areaPath(points: readonly Point[], height: number): string {
  if (points.length === 0) return ''
  return `${linePath(points)} L${r(points.at(-1)!.x)},${height} L${r(points[0].x)},${height} Z`
}

/** The index under the pointer, from its relative horizontal position. */
export function hoverIndex(relativeX: number, count: number): number {
  if (count <= 1) return 0
  return Math.round(Math.min(1, Math.max(0, relativeX)) * (count - 1))
}
