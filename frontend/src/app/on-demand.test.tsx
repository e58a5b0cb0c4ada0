import { render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { onDemand, PREFETCH_AFTER_LOAD_MS, usePrefetchAfterLoad, type OnDemand } from "./on-demand";

function Prefetching<T>({ code, warmUp }: { code: OnDemand<T>; warmUp?: (module: T) => void }) {
  usePrefetchAfterLoad(code, warmUp);
  return null;
}

describe("usePrefetchAfterLoad", () => {
  let readyState: DocumentReadyState;

  beforeEach(() => {
    vi.useFakeTimers();
    readyState = "complete";
    vi.spyOn(document, "readyState", "get").mockImplementation(() => readyState);
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("fetches the code once, a moment after the page has loaded, and not before", () => {
    const importer = vi.fn(() => Promise.resolve({}));
    const code = onDemand(importer);
    render(<Prefetching code={code} />);
    vi.advanceTimersByTime(PREFETCH_AFTER_LOAD_MS - 1);
    expect(importer).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(importer).toHaveBeenCalledTimes(1);
    // The first use takes the same fetch.
    void code.load();
    expect(importer).toHaveBeenCalledTimes(1);
  });

  it("warms the code up once it has come, and only then", async () => {
    let resolve: (module: { name: string }) => void = () => {};
    const code = onDemand(() => new Promise<{ name: string }>((done) => (resolve = done)));
    const warmUp = vi.fn();
    render(<Prefetching code={code} warmUp={warmUp} />);
    await vi.advanceTimersByTimeAsync(PREFETCH_AFTER_LOAD_MS);
    expect(warmUp).not.toHaveBeenCalled();
    resolve({ name: "cards" });
    await vi.advanceTimersByTimeAsync(0);
    expect(warmUp).toHaveBeenCalledTimes(1);
    expect(warmUp).toHaveBeenCalledWith({ name: "cards" });
  });

  it("waits for the page's load event when the page is still loading", () => {
    readyState = "loading";
    const importer = vi.fn(() => Promise.resolve({}));
    render(<Prefetching code={onDemand(importer)} />);
    vi.advanceTimersByTime(PREFETCH_AFTER_LOAD_MS * 2);
    expect(importer).not.toHaveBeenCalled();
    window.dispatchEvent(new Event("load"));
    vi.advanceTimersByTime(PREFETCH_AFTER_LOAD_MS);
    expect(importer).toHaveBeenCalledTimes(1);
  });

  it("fetches nothing for a view that is gone before the moment comes", () => {
    const importer = vi.fn(() => Promise.resolve({}));
    const view = render(<Prefetching code={onDemand(importer)} />);
    view.unmount();
    vi.advanceTimersByTime(PREFETCH_AFTER_LOAD_MS * 2);
    expect(importer).not.toHaveBeenCalled();
  });

  it("leaves a failed prefetch for the first use to try again", async () => {
    const importer = vi.fn().mockRejectedValueOnce(new Error("no chunk")).mockResolvedValue({ ok: true });
    const code = onDemand(importer);
    render(<Prefetching code={code} />);
    await vi.advanceTimersByTimeAsync(PREFETCH_AFTER_LOAD_MS);
    expect(importer).toHaveBeenCalledTimes(1);
    await expect(code.load()).resolves.toEqual({ ok: true });
    expect(importer).toHaveBeenCalledTimes(2);
  });
});
