#pragma once
// Which of the shell's own commands ("plugin:…") the page of each window may call.
//
// The application context builds one table before the shell exists; the command router checks
// every "plugin:" call from a page against it, and nothing changes it afterwards, so any thread
// reads it without a lock. The program's own commands are not in it: every window may call them.
// Every grant is for the shell's own pages (the embedded files); the shell shows no others, as it
// refuses navigation away from them.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/types.hpp"

namespace tolvi::shell {

// One grant of one command: the windows whose pages may call it, as label patterns.
struct CommandGrant {
  std::vector<std::string> windows;  // sorted ascending
  bool operator==(const CommandGrant&) const = default;
};

// Values that apply to every command of one plug-in (the opener's: the URLs it may open), each a
// JSON value such as {"url": "https://*"}.
struct PluginScope {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

struct PermissionTable {
  // By command name ("plugin:window|close").
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
  // By plug-in key ("opener").
  std::map<std::string, PluginScope, std::less<>> plugin_scopes;
  // Every command the shell's permission vocabulary names, granted or not: a refused call of one
  // of them is "not allowed", a call of a name outside it is "not found".
  std::set<std::string, std::less<>> known_commands;

  // True when a grant of `command` matches `window_label` and no denial does.
  bool allows(std::string_view command, std::string_view window_label) const;
  bool knows(std::string_view command) const { return known_commands.contains(command); }
  // The scope of one plug-in; an empty one when the table has none.
  const PluginScope& plugin_scope(std::string_view plugin) const;
};

// Glob patterns ("*" stands for any text, "/" included), as grants and scopes write them.
bool matches_pattern(std::string_view pattern, std::string_view text);

// "Command {command} not allowed by ACL": the answer to a refused call.
std::string not_allowed_error(std::string_view command);

}  // namespace tolvi::shell
