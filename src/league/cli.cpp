/*
 * Turns the arguments into one call on League and hands back its exit code. RunLeague first
 * declares the commands, binding their options to local variables, then parses, then builds a
 * League on the chosen folder and calls the method of the command that was given. Help, parse
 * errors and a missing command return before a League exists. Several commands bind the same
 * variable, which works because one run takes at most one command.
 */
#include "league/cli.h"

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>

namespace pewq::league {

namespace {

// Plain text for the foot of the help: nothing ties it to the exit constants, so a changed code
// has to be changed here by hand.
constexpr const char* kExitCodes =
    "Exit codes:\n"
    "  0   done\n"
    "  1   a value or a step refused (a key that exists, a node not in the league ...); "
    "nothing changed\n"
    "  2   the command line was not understood\n"
    "  65  show: the file is no valid packet, or its signature does not hold\n"
    "  66  not a game folder, no league here, or a damaged league file (database, key)\n"
    "  74  a file or folder could not be read or written (the system's reason is shown)\n"
    "  75  another pewleague, the game's lock or the mailer's .bsy stayed busy; "
    "tried again at the next run\n";

}  // namespace

int RunLeague(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              LeagueOptions options) {
  CLI::App app("A PewQuest league over FidoNet-style mail: standings and news between boards.",
               "pewleague");
  app.footer(std::string("Run pewleague COMMAND --help for a command's details.\n\n") + kExitCodes);
  // No command at all is let through, so that the check after parsing can give its own message; a
  // second command is a usage error.
  app.require_subcommand(0, 1);
  // Lets --game stand after the command too, as in "pewleague scan --game DIR". Subcommands
  // inherit this when they are added, so it has to come before the first add_subcommand.
  app.fallthrough();
  std::string dir = ".";
  app.add_option("--game", dir, "the game folder (default: the current folder)")->type_name("DIR");

  CreateArgs create_args;
  CLI::App* create =
      app.add_subcommand("create", "on the hub: a new league, this board its node 1");
  create->add_option("--league", create_args.league, "the league's number")->required();
  create->add_option("--name", create_args.name, "the league's name")
      ->required()
      ->type_name("TEXT");
  create->add_option("--address", create_args.address, "this board's FTN address")
      ->required()
      ->type_name("ADDR");
  create->add_option("--outbound", create_args.outbound, "the mailer's outbound (this zone's)")
      ->required()
      ->type_name("DIR");
  create->add_option("--inbound", create_args.inbound, "the mailer's secure inbound")
      ->required()
      ->type_name("DIR");
  create->add_option("--bbs", create_args.bbs, "this board's name (default: BBSNAME of pewq.cfg)")
      ->type_name("NAME");
  create->add_option("--edition", create_args.edition, "general or adult: every board plays it")
      ->type_name("EDITION");
  create
      ->add_option("--resend-after", create_args.resendAfter,
                   "scans without an acknowledgement before a packet goes again (default 3)")
      ->type_name("N");
  create->add_flag("--replace-key", create_args.replaceKey,
                   "make a new key pair even if this board has one");

  bool replace_key = false;
  CLI::App* keygen = app.add_subcommand("keygen", "on a member: this board's key pair");
  keygen->add_flag("--replace-key", replace_key, "replace the key this board has");

  // Shared by node add and node remove. A number that does not fit, such as 70000, fails to
  // convert and is a usage error, but the "2 or more" of the help is not checked here: 1 reaches
  // League::NodeAdd.
  uint16_t node = 0;
  std::string address, bbs, key;
  CLI::App* node_cmd = app.add_subcommand("node", "on the hub: the league's node list");
  // A bare "pewleague node" is a parse error, so node_cmd needs no branch of its own at the end.
  node_cmd->require_subcommand(1);
  CLI::App* node_add = node_cmd->add_subcommand("add", "a board joins the league");
  node_add->add_option("node", node, "its node number, 2 or more")->required()->type_name("NODE");
  node_add->add_option("--address", address, "its FTN address")->required()->type_name("ADDR");
  node_add->add_option("--bbs", bbs, "its name")->required()->type_name("NAME");
  node_add->add_option("--key", key, "its public key, as keygen printed it")
      ->required()
      ->type_name("PUBKEY");
  CLI::App* node_remove = node_cmd->add_subcommand("remove", "a board leaves the league");
  node_remove->add_option("node", node, "its node number")->required()->type_name("NODE");

  JoinArgs join_args;
  CLI::App* join = app.add_subcommand("join", "on a member: joins a league");
  join->add_option("--league", join_args.league, "the league's number")->required();
  join->add_option("--node", join_args.node, "this board's node number, from the hub's sysop")
      ->required();
  join->add_option("--address", join_args.address, "this board's FTN address")
      ->required()
      ->type_name("ADDR");
  join->add_option("--hub", join_args.hub, "the hub's FTN address")->required()->type_name("ADDR");
  join->add_option("--hub-key", join_args.hubKey, "the hub's public key")
      ->required()
      ->type_name("PUBKEY");
  join->add_option("--outbound", join_args.outbound, "the mailer's outbound (this zone's)")
      ->required()
      ->type_name("DIR");
  join->add_option("--inbound", join_args.inbound, "the mailer's secure inbound")
      ->required()
      ->type_name("DIR");
  join->add_option("--edition", join_args.edition, "general or adult, as the league plays")
      ->type_name("EDITION");
  join->add_option("--resend-after", join_args.resendAfter,
                   "scans without an acknowledgement before a packet goes again (default 3)")
      ->type_name("N");

  bool verbose = false;
  CLI::App* scan = app.add_subcommand("scan", "puts what must go into the mailer's outbound");
  scan->add_flag("-v,--verbose", verbose, "say what was sent (it is logged in pewleague.log)");
  CLI::App* toss = app.add_subcommand("toss", "imports what arrived in the inbound");
  toss->add_flag("-v,--verbose", verbose, "say what was done (it is logged in pewleague.log)");

  CLI::App* reset =
      app.add_subcommand("reset", "on the hub: a new league game; every board starts anew");

  // Bound by status, standings and show; the one that runs reads it.
  bool json = false;
  CLI::App* status = app.add_subcommand("status", "the league, this board and each node");
  status->add_flag("--json", json, "as JSON");

  bool html = false;
  CLI::App* standings = app.add_subcommand("standings", "every player of every board");
  auto* json_flag = standings->add_flag("--json", json, "as JSON");
  // Giving both flags is a parse error, so the order in which html and json are tested below never
  // decides between them.
  standings->add_flag("--html", html, "a self-contained web page")->excludes(json_flag);

  std::string file;
  CLI::App* show = app.add_subcommand("show", "a packet decoded, and whether its signature holds");
  show->add_option("file", file, "the packet")->required()->type_name("FILE");
  show->add_flag("--json", json, "as JSON");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports help as a ParseError as well, with code 0, which becomes kExitOk. Its other
    // codes, such as 106 for a missing required option, are folded into kExitUsage.
    return app.exit(e, out, err) == 0 ? kExitOk : kExitUsage;
  }
  if (app.get_subcommands().empty()) {
    err << "pewleague: name a command; pewleague --help lists them\n";
    return kExitUsage;
  }
  // Has to be set before the League is built from options; it replaces whatever the caller had
  // there.
  options.verbose = verbose;
  League league(dir, out, err, options);
  if (create->parsed()) return league.Create(create_args);
  if (keygen->parsed()) return league.Keygen(replace_key);
  // node_cmd counts as parsed for both of its commands, so the inner ones are tested.
  if (node_add->parsed()) return league.NodeAdd(node, address, bbs, key);
  if (node_remove->parsed()) return league.NodeRemove(node);
  if (join->parsed()) return league.Join(join_args);
  if (scan->parsed()) return league.Scan();
  if (toss->parsed()) return league.Toss();
  if (reset->parsed()) return league.Reset();
  if (status->parsed()) return league.Status(json);
  if (standings->parsed()) {
    return league.ShowStandings(html   ? StandingsFormat::kHtml
                                : json ? StandingsFormat::kJson
                                       : StandingsFormat::kText);
  }
  // Show is what remains once the others are ruled out. A new command needs its branch above, or
  // it would end up here with an empty file name.
  return league.Show(file, json);
}

}  // namespace pewq::league
