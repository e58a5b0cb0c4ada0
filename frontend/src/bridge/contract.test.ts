// The pages against what the native side writes: tests/fixtures/contract holds its commands, its
// default settings and a sample of each record, written by the native build (its contract test fails
// when they are out of date). Here each sample must type-check as the record type of the same name in
// ./types (an unknown, missing or mistyped field fails), the pages' default settings must equal the
// native ones, and the commands the pages call must be the ones the native side registers.
import ts from "typescript";
import { describe, expect, it } from "vitest";
import { Settings } from "@/breathing/records";
import commandsText from "../../../tests/fixtures/contract/commands.json?raw";
import recordsText from "../../../tests/fixtures/contract/records.json?raw";
import settingsText from "../../../tests/fixtures/contract/settings.json?raw";

const commands = JSON.parse(commandsText) as Record<string, string[]>;
const nativeDefaults = JSON.parse(settingsText) as Record<string, unknown>;
const records = JSON.parse(recordsText) as Record<string, unknown[]>;

// The pages' own code, by its path from the front end's folder ("/src/app/boot.tsx").
const pageSources = import.meta.glob<string>(["/src/**/*.{ts,tsx}", "/injected/**/*.ts", "!**/*.test.{ts,tsx}"], {
  query: "?raw",
  import: "default",
  eager: true,
});

// This file's folder, from its file URL (the test environment's URL class is the page's, not Node's).
const here = decodeURIComponent(import.meta.url.replace(/^file:\/\//, "").replace(/[^/]*$/, ""));

// Type-checks `source` as a module beside ./types; the diagnostics' texts, none when it checks.
function typeErrors(source: string): string[] {
  const file = `${here}contract-samples.ts`;
  const options: ts.CompilerOptions = {
    target: ts.ScriptTarget.ES2023,
    module: ts.ModuleKind.ESNext,
    moduleResolution: ts.ModuleResolutionKind.Bundler,
    strict: true,
    noEmit: true,
    skipLibCheck: true,
    types: [],
    lib: ["lib.es2023.d.ts"],
  };
  const host = ts.createCompilerHost(options);
  const getSourceFile = host.getSourceFile.bind(host);
  host.getSourceFile = (name, language, ...rest) =>
    name === file ? ts.createSourceFile(name, source, language) : getSourceFile(name, language, ...rest);
  const fileExists = host.fileExists.bind(host);
  host.fileExists = (name) => name === file || fileExists(name);
  const program = ts.createProgram([file], options, host);
  return ts
    .getPreEmitDiagnostics(program)
    .map((d) => `${d.file?.fileName.replace(here, "") ?? ""} ${ts.flattenDiagnosticMessageText(d.messageText, "\n")}`);
}

// The texts between the quotes of every `invoke("…")` (typed or not) in the pages' own code, and
// of the bridge's own calls (`run("plugin:…")`), each with a file that makes it.
function commandsThePagesCall(): Map<string, string> {
  const called = new Map<string, string>();
  for (const [path, text] of Object.entries(pageSources)) {
    for (const [, name] of text.matchAll(/\binvoke\s*(?:<.*?>)?\(\s*"([^"]+)"/g)) called.set(name!, path);
    for (const [, name] of text.matchAll(/\brun\(\s*"(plugin:[^"]+)"/g)) called.set(name!, path);
  }
  return called;
}

// Calls the native side does not take, on purpose: the macOS title-bar buttons are part of the
// pages but never shown on Linux, so their full-screen call is never made there.
const calledButNotRegistered = ["plugin:window|set_fullscreen"];
// Commands no page calls: the table keeps the prompt shown at once, which the tray's "Breathe Now"
// asks for without a page; the data commands give every repository the same five, and the pages only
// ever record a session.
const registeredButNotCalled = [
  "show_prompt",
  "breath_session_stats_delete",
  "breath_session_stats_find_all",
  "breath_session_stats_find_by_id",
  "breath_session_stats_update",
];

describe("the native side's records", () => {
  it("type-check as the pages' types of the same names", { timeout: 60_000 }, () => {
    const lines = ['import type * as T from "./types";'];
    for (const [type, samples] of Object.entries(records))
      samples.forEach((sample, i) => lines.push(`export const ${type}_${i}: T.${type} = ${JSON.stringify(sample)};`));
    lines.push(`export const defaults: T.Settings = ${JSON.stringify(nativeDefaults)};`);
    expect(typeErrors(lines.join("\n"))).toEqual([]);
  });
});

describe("the default settings", () => {
  it("are the native defaults, but for fields the pages leave out that read the same absent", () => {
    const native = structuredClone(nativeDefaults) as Record<string, Record<string, unknown>>;
    expect([native.scheduler!.notification, native.micro_reminders!.preset_id, native.completed_onboarding]).toEqual([null, null, false]);
    delete native.scheduler!.notification;
    delete native.micro_reminders!.preset_id;
    delete native.completed_onboarding;
    expect(Settings.default()).toEqual(native);
  });
});

describe("the commands", () => {
  const called = commandsThePagesCall();

  it("that the pages call are registered, each for some window", () => {
    const unknown = [...called.keys()].filter((name) => !commands[name]?.length).sort();
    expect(unknown).toEqual([...calledButNotRegistered].sort());
  });

  it("of the program are each called by a page", () => {
    const uncalled = Object.keys(commands).filter((name) => !name.startsWith("plugin:") && !called.has(name));
    expect(uncalled.sort()).toEqual([...registeredButNotCalled].sort());
  });
});
