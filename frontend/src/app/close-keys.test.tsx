import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { Dialog, DialogContent, DialogTitle } from "@/ui/dialog";
import { isCloseKey, useCloseKeys } from "./close-keys";

describe("isCloseKey", () => {
  it.each([
    { key: "Escape", metaKey: false, close: true },
    { key: "escape", metaKey: false, close: true },
    { key: "q", metaKey: true, close: true },
    { key: "Q", metaKey: true, close: true },
    { key: "q", metaKey: false, close: false },
    { key: "w", metaKey: true, close: false },
    { key: "Enter", metaKey: false, close: false },
  ])("$key with meta $metaKey closes: $close", ({ key, metaKey, close }) => {
    expect(isCloseKey({ key, metaKey })).toBe(close);
  });
});

function Page({ onClose, withDialog = false }: { onClose: () => void; withDialog?: boolean }) {
  const [open, setOpen] = useState(withDialog);
  useCloseKeys(onClose);
  return (
    <Dialog open={open} onOpenChange={setOpen}>
      <DialogContent aria-describedby={undefined}>
        <DialogTitle>Edit preset</DialogTitle>
      </DialogContent>
    </Dialog>
  );
}

describe("useCloseKeys", () => {
  it("calls the handler and cancels the key", () => {
    const onClose = vi.fn();
    render(<Page onClose={onClose} />);
    const escape = new KeyboardEvent("keydown", { key: "Escape", cancelable: true, bubbles: true });
    window.dispatchEvent(escape);
    fireEvent.keyDown(window, { key: "x" });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(escape.defaultPrevented).toBe(true);
  });

  it("lets an open dialog take the first Escape; the second one closes", () => {
    const onClose = vi.fn();
    render(<Page onClose={onClose} withDialog />);
    expect(screen.getByRole("dialog", { name: "Edit preset" })).toBeDefined();

    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(onClose).not.toHaveBeenCalled();

    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("stops listening on unmount", () => {
    const onClose = vi.fn();
    render(<Page onClose={onClose} />).unmount();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
  });
});
