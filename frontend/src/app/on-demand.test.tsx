import { render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { onDemand, PREFETCH_AFTER_LOAD_MS, useLoadWhenShown, usePrefetchAfterLoad, type OnDemand } from "./on-demand";

function Prefetching({ code }: { code: OnDemand<unknown> }) {
  usePrefetchAfterLoad(code);
  return null;
}

function LoadingWhenShown<T>({ code, warmUp }: { code: OnDemand<T>; warmUp: (module: T) => void }) {
  useLoadWhenShown(code, warmUp);
  return null;
}

describe("useLoadWhenShown", () => {
  let visibility: DocumentVisibilityState;
  const show = async () => {
    visibility = "visible";
    document.dispatchEvent(new Event("visibilitychange"));
    await vi.waitFor(() => {});
  };

  beforeEach(() => {
    visibility = "hidden";
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
  });

  it("fetches the code when the window first appears, then warms it up once", async () => {
    const importer = vi.fn(() => Promise.resolve({ name: "cards" }));
    const warmUp = vi.fn();
    render(<LoadingWhenShown code={onDemand(importer)} warmUp={warmUp} />);
    await Promise.resolve();
    expect(importer).not.toHaveBeenCalled();
    await show();
    await vi.waitFor(() => expect(warmUp).toHaveBeenCalledTimes(1));
    expect(warmUp).toHaveBeenCalledWith({ name: "cards" });
    expect(importer).toHaveBeenCalledTimes(1);
    // Hidden and shown again: nothing more.
    visibility = "hidden";
    document.dispatchEvent(new Event("visibilitychange"));
    await show();
    expect(warmUp).toHaveBeenCalledTimes(1);
  });

  it("warms nothing up for a view that is gone before its code has come", async () => {
    let resolve: (module: object) => void = () => {};
    const warmUp = vi.fn();
    const view = render(<LoadingWhenShown code={onDemand(() => new Promise<object>((done) => (resolve = done)))} warmUp={warmUp} />);
    await show();
    view.unmount();
    resolve({});
    // A macrotask later every promise step has run.
    await new Promise((done) => setTimeout(done, 0));
    expect(warmUp).not.toHaveBeenCalled();
  });
});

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
