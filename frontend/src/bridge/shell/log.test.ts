import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeNative, NativeError } from "../../../test/fake-native";
import { createBreathSessionStats } from "@/data/stats/create-session";
import { forwardFailure } from "./log";
import { callerLocation, parseStackFrame } from "./stack-location";

describe("stack frames", () => {
  it.each([
    [
      "    at recordSession (http://tolvi.localhost/assets/index-abc.js:12:345)",
      "recordSession@http://tolvi.localhost/assets/index-abc.js:12:345",
    ],
    ["    at async recordSession (tolvi://localhost/assets/index.js:1:2)", "recordSession@tolvi://localhost/assets/index.js:1:2"],
    ["    at tolvi://localhost/assets/index.js:3:4", "<anonymous>@tolvi://localhost/assets/index.js:3:4"],
    ["recordSession@tolvi://localhost/assets/index.js:5:6", "recordSession@tolvi://localhost/assets/index.js:5:6"],
    ["@tolvi://localhost/assets/index.js:7:8", "<anonymous>@tolvi://localhost/assets/index.js:7:8"],
  ])("%s", (line, expected) => {
    expect(callerLocation(`Error\n    at forwardFailure (x.js:1:1)\n${line}`)).toBe(expected);
  });

  it("gives no location when the stack has no caller frame", () => {
    expect(callerLocation(undefined)).toBeUndefined();
    expect(callerLocation("forwardFailure@x.js:1:1\n[native code]")).toBeUndefined();
    expect(parseStackFrame("Error: boom")).toBeUndefined();
  });
});

describe("forwardFailure", () => {
  let native: FakeNative;
  beforeEach(() => {
    native = new FakeNative({ label: "breathing_prompt" });
    native.on("plugin:log|log", () => null);
  });
  afterEach(() => native.dispose());

  it("logs a failed session record once at Error with the command's text, naming its caller", async () => {
    native.on("breath_session_stats_create", () => {
      throw new NativeError("Storage error: disk full");
    });
    async function recordSession() {
      try {
        await createBreathSessionStats({ started_date: "", completed_date: null, completion_type: "skipped", sequences: [] });
      } catch (error) {
        await forwardFailure(error);
      }
    }
    await recordSession();

    const logs = native.callsOf("plugin:log|log").map((c) => c.args);
    expect(logs).toHaveLength(1);
    expect(logs[0]).toMatchObject({ level: 5, message: "Storage error: disk full" });
    expect(logs[0]!.location).toMatch(/^recordSession@.+:\d+:\d+$/);
  });
});
