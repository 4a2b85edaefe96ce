// Lint rules for the bundled service: the recommended set, on CommonJS modules under Node.js.
'use strict';
const js = require('@eslint/js');
const globals = require('globals');

module.exports = [
  { ignores: ['node_modules/**'] },
  js.configs.recommended,
  {
    files: ['**/*.js'],
    languageOptions: {
      ecmaVersion: 2023,
      sourceType: 'commonjs',
      globals: { ...globals.node },
    },
    rules: {
      'no-unused-vars': ['error', { args: 'after-used', argsIgnorePattern: '^_', caughtErrors: 'none' }],
      // control characters are matched on purpose: a name or a desk id must not carry them, and
      // width counts tell single-byte from wide characters
      'no-control-regex': 'off',
    },
  },
];
