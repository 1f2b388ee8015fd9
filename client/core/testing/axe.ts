// Accessibility check of what is on the page, for component tests.
import axe from 'axe-core'

/** Runs axe on the element (the document by default) and returns the violations as "rule: target" lines. */
export async function accessibilityProblems(element: Element | Document = document): Promise<string[]> {
  const result = await axe.run(element as Element, {
    // Layout-dependent rules mean nothing without a layout engine.
    rules: { 'color-contrast': { enabled: false }, region: { enabled: false } },
  })
  return result.violations.flatMap((violation) =>
    violation.nodes.map((node) => `${violation.id}: ${node.target.join(' ')}`),
  )
}
