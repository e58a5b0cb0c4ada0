import type { Page } from "playwright-core";
import { expect } from "vitest";
import { Settings } from "@/breathing/records";

/** Settings of a user who finished the onboarding, so the window opens on the settings page. */
export const onboarded = (): Settings => ({ ...Settings.default(), completed_onboarding: true });

/** A sidebar entry's button, by its label. */
export const entry = (page: Page, name: string) =>
  page.getByRole("navigation", { name: "Settings sections" }).getByRole("listitem").getByRole("button", { name, exact: true });

/**
 * Opens the settings page on a section, by its sidebar entry. The heading changes at once, but the
 * section left fades out first (taking no input), the new one comes only after it, and a section
 * loaded on demand (the statistics) is empty until its code has come.
 */
export async function openSection(page: Page, label: string): Promise<void> {
  await entry(page, label).click();
  await expect.poll(() => page.getByRole("heading", { level: 1 }).innerText()).toBe(label);
  await expect
    .poll(() =>
      page.evaluate(() => {
        const [section, ...more] = Array.from(document.querySelectorAll<HTMLElement>('[data-testid="section"]'));
        return section !== undefined && more.length === 0 && !section.inert && section.textContent.trim() !== "";
      }),
    )
    .toBe(true);
}
