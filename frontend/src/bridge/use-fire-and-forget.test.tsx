import { renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { useFireAndForget } from "./use-fire-and-forget";

describe("useFireAndForget", () => {
  it("sends the command with its arguments, logs a refusal under the command's name and throws nothing into the page", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const refusal = new Error("window gone");
    const command = vi.fn((_window: string) => Promise.reject(refusal));
    const { result } = renderHook(() => useFireAndForget("close_prompt", command));
    expect(result.current("MicroBreath")).toBeUndefined();
    expect(command).toHaveBeenCalledWith("MicroBreath");
    await vi.waitFor(() => expect(logged).toHaveBeenCalledWith("close_prompt failed", refusal));
  });
});
