// The accessibility check every browser test runs on its pages and open dialogs: axe-core over the page as it is,
// colour contrast included.
import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { expect, type Page } from '@playwright/test'

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8')

/**
 * Runs axe over the page as it is now and returns the violations as "rule: target" lines. `exclude`: selectors of
 * parts another test answers for (a page's test may leave out the workspace frame around it).
 */
export async function accessibilityProblems(page: Page, options: { exclude?: string[] } = {}): Promise<string[]> {
  await page.evaluate(axeSource)
  return page.evaluate(async (exclude) => {
    // Colours are read once what is fading or sliding in has arrived (a toast halfway in blends with the page).
    // Two frames let style changes made just now start their transitions; endless animations are not waited for.
    await new Promise((frame) => requestAnimationFrame(() => requestAnimationFrame(frame)))
    const settling = document
      .getAnimations()
      .filter((a) => a.playState === 'running' && a.effect?.getComputedTiming().endTime !== Infinity)
      .map((a) => a.finished.catch(() => undefined))
    await Promise.race([Promise.all(settling), new Promise((later) => setTimeout(later, 3000))])
    const axe = (window as unknown as { axe: typeof import('axe-core') }).axe
    const result = await axe.run(
      exclude.length > 0 ? { include: [document], exclude: exclude.map((s) => [s]) } : document,
    )
    return result.violations.flatMap((violation) =>
      violation.nodes.map((node) => {
        // Contrast failures name the two colours, which is what one needs to fix them.
        const detail = violation.id === 'color-contrast' ? ` (${node.any[0]?.message ?? ''})` : ''
        return `${violation.id}: ${node.target.join(' ')}${detail}`
      }),
    )
  }, options.exclude ?? [])
}

/** No violation on the page as it is now, its open dialogs included. */
export async function expectAccessible(page: Page, options: { exclude?: string[] } = {}): Promise<void> {
  expect(await accessibilityProblems(page, options)).toEqual([])
}
