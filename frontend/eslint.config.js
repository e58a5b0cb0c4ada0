import js from "@eslint/js";
import jsxA11y from "eslint-plugin-jsx-a11y";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

// Locator reads that answer at once, without waiting for their condition.
const pageReads =
  "^(isVisible|isHidden|isEnabled|isDisabled|isChecked|isEditable|textContent|innerText|innerHTML|inputValue|getAttribute|count|allInnerTexts|allTextContents|boundingBox|evaluateAll)$";

export default tseslint.config(
  { ignores: ["dist", "dist-injected", "node_modules"] },
  {
    files: ["**/*.{ts,tsx}"],
    extends: [js.configs.recommended, ...tseslint.configs.recommendedTypeChecked, reactHooks.configs.flat.recommended],
    languageOptions: {
      globals: globals.browser,
      parserOptions: { project: ["./tsconfig.json", "./tsconfig.node.json"], tsconfigRootDir: import.meta.dirname },
    },
    rules: {
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  {
    files: ["src/**/*.tsx"],
    extends: [jsxA11y.flatConfigs.recommended],
    rules: {
      // Our Input and Textarea render the native control inside the label that names it.
      "jsx-a11y/label-has-associated-control": ["error", { controlComponents: ["Input", "Textarea"], depth: 3 }],
      // A dialog's first field takes the focus as the dialog opens, as a dialog should (through
      // our components); a bare element taking it as a page loads is still refused.
      "jsx-a11y/no-autofocus": ["error", { ignoreNonDOM: true }],
    },
  },
  {
    files: ["**/*.{js,mjs}"],
    extends: [js.configs.recommended],
    languageOptions: { globals: globals.node },
  },
  {
    // A browser test checks the page only through a wait that repeats the read until it holds
    // (expect.poll, advanceUntil): a page draws what an action changed some time after it.
    files: ["browser-tests/**/*.test.ts"],
    ignores: ["browser-tests/build-output.test.ts"],
    rules: {
      "no-restricted-syntax": [
        "error",
        {
          selector: "CallExpression[callee.name='expect'] AwaitExpression",
          message: "Read the page inside expect.poll(() => …), not once: it may not have drawn yet.",
        },
        {
          selector: `VariableDeclarator[init.type!=/Function/] AwaitExpression > CallExpression[callee.property.name=/${pageReads}/]`,
          message: "A value read once from the page may be stale; check it with expect.poll.",
        },
        {
          selector: "CallExpression[callee.property.name='waitForTimeout']",
          message: "Move the page's clock (page.clock.runFor) instead of waiting real time.",
        },
      ],
    },
  },
  {
    // Runs inside the page, injected by the browser tests.
    files: ["browser-tests/fake-native.js"],
    languageOptions: { globals: globals.browser },
  },
);
