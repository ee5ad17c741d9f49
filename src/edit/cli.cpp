#include "edit/cli.h"

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "edit/editor.h"
#include "edit/fields.h"

namespace pewq::edit {

namespace {

constexpr const char* kExitCodes =
    "Exit codes:\n"
    "  0   done\n"
    "  1   an unknown slot, player or field, or a value refused; nothing written\n"
    "  2   the command line was not understood\n"
    "  66  not a game folder, or a state file missing or damaged\n"
    "  74  a file could not be written (the system's reason is shown)\n"
    "  75  refused while a caller plays that player, or the game stayed locked\n";

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

}  // namespace

int RunEdit(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
            StoreOptions options) {
  CLI::App app("The sysop's editor for a PewQuest game: safe while callers play.", "pewedit");
  app.footer(std::string("Run pewedit COMMAND --help for a command's details.\n\n") + kExitCodes);
  app.require_subcommand(0, 1);
  app.fallthrough();
  std::string dir = ".";
  app.add_option("--game", dir, "the game folder (default: the current folder)")->type_name("DIR");

  bool json = false;
  CLI::App* list = app.add_subcommand("list", "one line per player");
  list->add_flag("--json", json, "a JSON array of the players' records");

  std::string player, slot;
  CLI::App* show =
      app.add_subcommand("show", "every field of one player, and the messages waiting");
  show->add_option("player", player, "a slot (1-50), a handle or a real name")
      ->required()
      ->type_name("SLOT|HANDLE");
  show->add_flag("--json", json, "the record and its messages as JSON");

  std::vector<std::string> words;
  CLI::App* set = app.add_subcommand("set", "change fields of one slot, all or nothing");
  set->add_option("slot", slot, "the slot, 1 to 50")->required()->type_name("SLOT");
  set->add_option("changes", words, "field names as in the JSON output; letter case is free")
      ->required()
      ->type_name("FIELD=VALUE");
  set->footer(
      "Fields and the values they take (texts are UTF-8, stored in code page 437):\n" +
      FieldHelp() +
      "\nA player who is playing now keeps the visit's own changes, added to these when the "
      "visit ends;\nonly their realName cannot change until then. An empty slot takes a "
      "player when given both\nrealName= and handle=.");

  CLI::App* remove = app.add_subcommand("delete", "make a slot empty, its messages removed");
  remove->add_option("slot", slot, "the slot, 1 to 50")->required()->type_name("SLOT");

  std::string to;
  CLI::App* post = app.add_subcommand("post", "a message from the sysop to one player, or to all");
  post->add_option("to", to, "a slot, or all for one message to every player")
      ->required()
      ->type_name("SLOT|all");
  post->add_option("text", words, "at most 75 characters; the words are joined by one space")
      ->required()
      ->type_name("TEXT");
  post->footer(
      "The players read it at their next visit. On a full board the last message slot is "
      "replaced,\nas the game itself does; pewedit warns when that happens.");

  std::optional<std::string> clear_slot;
  CLI::App* clear = app.add_subcommand("clear-messages", "free one player's messages, or all");
  clear->add_option("slot", clear_slot, "the slot whose messages go; every message without it")
      ->type_name("SLOT");

  bool public_only = false;
  CLI::App* exp = app.add_subcommand("export", "the whole game as JSON on standard output");
  exp->add_flag("--public", public_only,
                "leave out the callers' real names and the messages (for a web page)");

  CLI::App* who = app.add_subcommand("who", "the nodes playing now");
  who->add_flag("--json", json, "a JSON array of the visits under way");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e, out, err) == 0 ? kExitOk : kExitUsage;
  }

  if (app.get_subcommands().empty()) {
    err << "pewedit: name a command; pewedit --help lists them\n";
    return kExitUsage;
  }

  Editor editor(dir, {out, err}, options);
  if (list->parsed()) return editor.List(json);
  if (show->parsed()) return editor.Show(player, json);
  if (set->parsed()) return editor.Set(slot, words);
  if (remove->parsed()) return editor.Delete(slot);
  if (post->parsed()) return editor.Post(to, Joined(words));
  if (clear->parsed()) return editor.ClearMessages(clear_slot);
  if (exp->parsed()) return editor.Export(public_only);
  return editor.Who(json);
}

}  // namespace pewq::edit
