// Builders of League client answers with the keys a real client sends.
#include "support/league_fixtures.hpp"

#include <array>
#include <cstdio>

namespace tarn::testing::league {
namespace {

using json::Value;

// Distinct for each `n`, which is added to both the first and the last group: 2 gives
// "3c5a7e93-1d2e-5f3a-8b4c-000000700002". The 36 characters and the terminator fit the buffer of
// 40.
std::string puuid_of(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "%08x-1d2e-5f3a-8b4c-%012d", 0x3c5a7e91 + n, 700000 + n);
  return text;
}

// An ISO time of the client's chat, `second` seconds after a fixed start.
std::string chat_time(int second) {
  char text[32];
  // Second 61 gives 18:05:01.257, the fraction being 61 * 37 modulo 1000. The hour is fixed and
  // the minutes wrap, so times increase only up to second 3359; second 3360 is back at 18:00.
  std::snprintf(text, sizeof text, "2024-06-10T18:%02d:%02d.%03dZ", (4 + second / 60) % 60, second % 60,
                (second * 37) % 1000);
  return text;
}

// The keys are present with empty strings, not left out. Both lobby() and chat_details() embed
// this object.
Value empty_muc_jwt() {
  return Value{{"channelClaim", ""}, {"domain", ""}, {"jwt", ""}, {"targetRegion", ""}};
}

// The char pointers are not owned, so they must point at string literals or other text that
// outlives the Person. An empty string, not null, means there is no value.
struct Person {
  std::uint64_t summoner_id;
  std::string puuid;
  const char* game_name;
  const char* tag_line;
  const char* first_position;
  const char* second_position;
};

// The local player first, then the other four members of the flex lobby.
const std::array<Person, 5>& lobby_people() {
  // Static, so the returned reference and the pointers draft_player takes into it stay valid. The
  // order matters: index 0 must remain the local player for the lobby builders and the seat
  // arithmetic of draft_player.
  static const std::array<Person, 5> people{{
      {kLocalSummonerId, kLocalPuuid, "Nightbloom", "EUW", "MIDDLE", "UTILITY"},
      {2345678902, puuid_of(2), "Kestrel", "0451", "JUNGLE", "TOP"},
      {2345678903, puuid_of(3), "Ånnika", "EUW", "BOTTOM", "FILL"},
      {2345678904, puuid_of(4), "salt lamp", "", "UTILITY", "MIDDLE"},
      {2345678905, puuid_of(5), "", "", "TOP", "JUNGLE"},  // a name the client did not send
  }};
  return people;
}

// "perks" is a string that itself holds JSON text, not a nested object, so a reader has to parse
// it a second time.
Value player_slot(std::int32_t champion, std::int32_t skin, const char* position, std::int64_t spell1,
                  std::int64_t spell2) {
  return Value{
      {"championId", champion},
      {"perks", R"({"perkIds":[8112,8143,8138,8106,8226,8210,5008,5008,5001],"perkStyle":8100,"perkSubStyle":8200})"},
      {"positionPreference", position},
      {"skinId", skin},
      {"spell1", spell1},
      {"spell2", spell2},
  };
}

// `leader` sets the leader flag together with the rights to change or start the activity, to kick
// and to toggle invites; inviting others is allowed for each member. Bot and spectator fields get
// neutral values here, which custom_lobby overwrites for its special members.
Value lobby_member(const Person& person, bool leader, Value slots = Value::array()) {
  return Value{
      {"allowedChangeActivity", leader},
      {"allowedInviteOthers", true},
      {"allowedKickOthers", leader},
      {"allowedStartActivity", leader},
      {"allowedToggleInvite", leader},
      {"autoFillEligible", false},
      {"autoFillProtectedForPromos", false},
      {"autoFillProtectedForRemedy", false},
      {"autoFillProtectedForSoloing", false},
      {"autoFillProtectedForStreaking", false},
      {"botChampionId", 0},
      {"botDifficulty", "NONE"},
      {"botId", ""},
      {"botPosition", ""},
      {"botUuid", ""},
      {"firstPositionPreference", person.first_position},
      {"gameName", person.game_name},
      {"intraSubteamPosition", nullptr},
      {"isBot", false},
      {"isLeader", leader},
      {"isSpectator", false},
      {"playerSlots", slots},
      {"puuid", person.puuid},
      {"quickplayPlayerState", nullptr},
      {"ready", true},
      {"secondPositionPreference", person.second_position},
      {"showGhostedBanner", false},
      {"strawberryMapId", nullptr},
      {"subteamIndex", nullptr},
      {"summonerIconId", 4568},
      {"summonerId", person.summoner_id},
      {"summonerInternalName", ""},
      {"summonerLevel", 312},
      {"summonerName", ""},
      {"tagLine", person.tag_line},
      {"teamId", 0},
      {"tftNPEQueueBypass", nullptr},
  };
}

// `custom` empties the premade sizes and turns off the team builder flag. The map stays 11 and the
// lobby size 5 whatever the mode, and the custom team lists start empty; custom_lobby changes the
// size and the lists afterwards.
Value game_config(std::int32_t queue_id, const char* mode, bool custom, bool positions, bool quick_play) {
  return Value{
      {"allowablePremadeSizes", custom ? Value::array() : Value{1, 2, 3, 5}},
      {"customLobbyName", ""},
      {"customMutatorName", ""},
      {"customRewardsDisabledReasons", Value::array()},
      {"customSpectatorPolicy", "NotAllowed"},
      {"customSpectators", Value::array()},
      {"customTeam100", Value::array()},
      {"customTeam200", Value::array()},
      {"gameMode", mode},
      {"isCustom", custom},
      {"isLobbyFull", false},
      {"isTeamBuilderManaged", !custom},
      {"mapId", 11},
      {"maxHumanPlayers", 0},
      {"maxLobbySize", 5},
      {"maxTeamSize", 5},
      {"pickType", ""},
      {"premadeSizeAllowed", true},
      {"queueId", queue_id},
      {"shouldForceScarcePositionSelection", false},
      {"showPositionSelector", positions},
      {"showQuickPlaySlotSelection", quick_play},
  };
}

// The arguments are taken by value and moved into place, so callers can hand over large lists
// without another copy. The party id and the chat id are the same constant and the party is
// "open", which custom_lobby changes. "canStartActivity" stays true even when restrictions are
// passed.
Value lobby(Value config, Value local, Value members, Value invitations, Value restrictions, Value scarce) {
  return Value{
      {"canStartActivity", true},
      {"gameConfig", std::move(config)},
      {"invitations", std::move(invitations)},
      {"localMember", std::move(local)},
      {"members", std::move(members)},
      {"mucJwtDto", empty_muc_jwt()},
      {"multiUserChatId", kLobbyChatId},
      {"multiUserChatPassword", "3f83ce02b4bc5704"},
      {"partyId", kLobbyChatId},
      {"partyType", "open"},
      {"popularChampions", Value::array()},
      {"restrictions", std::move(restrictions)},
      {"scarcePositions", std::move(scarce)},
      {"warnings", Value::array()},
  };
}

// The invitation id is built from the invitee, so summoner 2345678906 gives "inv-2345678906", and
// inviting the same summoner twice would repeat it. The timestamp is a string of digits, not a
// number.
Value invitation(std::uint64_t summoner_id, const std::string& puuid, const char* name, const char* state) {
  return Value{
      {"invitationId", "inv-" + std::to_string(summoner_id)},
      {"invitationType", "party"},
      {"state", state},
      {"timestamp", "1718042645123"},
      {"toPuuid", puuid},
      {"toSummonerId", summoner_id},
      {"toSummonerName", name},
  };
}

// `ranked` decides several keys at once: 20 champions and level 30 are required, free champions
// are refused and the position selector is shown. For an unranked queue both requirements are 0.
// "isCustom" is false for each queue, so the custom one can be told only by its category and id.
Value queue(std::int32_t id, const char* name, const char* description, const char* mode, const char* category,
            bool ranked, const char* availability, Value visible, std::int32_t map = 11, std::uint32_t team = 5) {
  Value queue{
      {"allowablePremadeSizes", Value{1, 2}},
      {"areFreeChampionsAllowed", !ranked},
      {"assetMutator", ""},
      {"category", category},
      {"championsRequiredToPlay", ranked ? 20 : 0},
      {"description", description},
      {"detailedDescription", ""},
      {"gameMode", mode},
      {"gameTypeConfig", Value{{"advancedLearningQuests", false}, {"banMode", "StandardBanStrategy"}, {"banTimerDuration", 32},
                               {"id", 18}, {"maxAllowableBans", 10}, {"name", "GAME_CFG_TEAM_BUILDER_DRAFT"}}},
      {"id", id},
      {"isBotHonoringAllowed", false},
      {"isCustom", false},
      {"isRanked", ranked},
      {"isTeamBuilderManaged", true},
      {"lastToggledOffTime", 0},
      {"lastToggledOnTime", 1717000000000},
      {"mapId", map},
      {"maximumParticipantListSize", 5},
      {"minLevel", ranked ? 30 : 0},
      {"minimumParticipantListSize", 1},
      {"name", name},
      {"numPlayersPerTeam", team},
      {"queueAvailability", availability},
      {"queueRewards", Value{{"isChampionPointsEnabled", true}, {"isIpEnabled", true}, {"isXpEnabled", true},
                             {"partySizeIpRewards", Value::array()}}},
      {"removalFromGameAllowed", false},
      {"removalFromGameDelayMinutes", 0},
      {"shortName", name},
      {"showPositionSelector", ranked},
      {"showQuickPlaySlotSelection", false},
      {"spectatorEnabled", true},
      {"type", "QUEUE_TYPE"},
  };
  // A discarded value means that the key is left out, whereas null is stored as null. This gives
  // four distinct cases: true, false, null and absent.
  if (!visible.is_discarded()) queue["isVisible"] = std::move(visible);
  return queue;
}

// Leaves "isVisible" out of a queue, as older clients do.
Value unsaid() { return Value(Value::value_t::discarded); }

// One cell of the draft: allies are named and positioned, enemies hidden.
Value draft_player(int cell, std::int32_t champion, std::int32_t intent, int local_cell) {
  // Indexed by cell, so the assigned position follows the seat and not the person's own position
  // preferences.
  static constexpr std::array<const char*, 5> positions{"top", "jungle", "middle", "bottom", "utility"};
  const bool ally = cell < 5;
  // Rotates the people so that index 0 lands on the local cell. With local cell 2, cells 2, 3 and
  // 4 get people 0, 1 and 2, and cells 0 and 1 get people 3 and 4. Adding 5 keeps the left side of
  // the modulo from going negative. Enemies have a null person, so each use below must stay behind
  // the `ally` check.
  const Person* person = ally ? &lobby_people()[(cell + 5 - local_cell % 5) % 5] : nullptr;
  return Value{
      {"assignedPosition", ally ? positions[cell] : ""},
      {"cellId", cell},
      {"championId", champion},
      {"championPickIntent", intent},
      {"entitledFeatureType", "NONE"},
      {"gameName", ally ? person->game_name : ""},
      {"internalName", ""},
      {"isHumanoid", false},
      {"nameVisibilityType", ally ? "VISIBLE" : "HIDDEN"},
      {"obfuscatedPuuid", ally ? "" : puuid_of(40 + cell)},
      {"obfuscatedSummonerId", ally ? 0 : 900 + cell},
      {"pickMode", 0},
      {"pickTurn", 0},
      {"playerAlias", ""},
      {"playerType", "PLAYER"},
      {"puuid", ally ? person->puuid : std::string()},
      {"selectedSkinId", champion == 0 ? 0 : champion * 1000 + (cell == local_cell ? 7 : 0)},
      {"spell1Id", ally ? 4 : 0},
      {"spell2Id", ally ? (cell == 1 ? 11 : cell == 4 ? 3 : 14) : 0},
      {"summonerId", ally ? person->summoner_id : 0},
      {"tagLine", ally ? person->tag_line : ""},
      {"team", ally ? 1 : 2},
      {"wardSkinId", -1},
  };
}

// The ally flag is derived from the cell, with 0 to 4 being allies. `completed` and `in_progress`
// are independent: during the ban phase a locked ban is passed as both.
Value draft_action(std::int64_t id, int cell, const char* type, std::int32_t champion, bool completed,
                   bool in_progress, int pick_turn) {
  return Value{
      {"actorCellId", cell},  {"championId", champion}, {"completed", completed},        {"duration", 0},
      {"id", id},             {"isAllyAction", cell < 5}, {"isInProgress", in_progress}, {"pickTurn", pick_turn},
      {"type", type},
  };
}

// Pick order swaps and champion trades share this shape. The cell is that of the other player, and
// the state alone says whether the offer can be used.
Value swap_offer(std::int64_t id, int cell, const char* state) {
  return Value{{"cellId", cell}, {"id", id}, {"state", state}};
}

// The current time is a constant, not the clock, so repeated calls give identical documents.
Value timer(const char* phase, double left, double total) {
  return Value{{"adjustedTimeLeftInPhase", left}, {"internalNowInEpochMs", 1718042645123LL},
               {"isInfinite", false},              {"phase", phase},
               {"totalTimeInPhase", total}};
}

Value chat_details() {
  return Value{{"mucJwtDto", empty_muc_jwt()},
               {"multiUserChatId", "c1~4a9f0e3d2b1c8a7f6e5d4c3b2a1f0e9d8c7b6a5f"},
               {"multiUserChatPassword", "1b520ecb02453f8a"}};
}

// Holds the defaults shared by the ranked draft and the bench mode: no rerolls, no bench, and
// empty swap and trade lists. draft_session and bench_session overwrite single keys on the
// returned object, so a changed default reaches both.
Value session(std::int32_t queue_id, int local_cell, Value my_team, Value their_team, Value actions, Value bans,
              Value timer_value) {
  return Value{
      {"actions", std::move(actions)},
      {"allowBattleBoost", false},
      {"allowDuplicatePicks", false},
      {"allowLockedEvents", false},
      {"allowRerolling", false},
      {"allowSkinSelection", true},
      {"bans", std::move(bans)},
      {"benchChampions", Value::array()},
      {"benchEnabled", false},
      {"boostableSkinCount", 1},
      {"chatDetails", chat_details()},
      {"counter", 17},
      {"gameId", 6912345678LL},
      {"hasSimultaneousBans", true},
      {"hasSimultaneousPicks", false},
      {"isCustomGame", false},
      {"isLegacyChampSelect", false},
      {"isSpectating", false},
      {"localPlayerCellId", local_cell},
      {"lockedEventIndex", -1},
      {"myTeam", std::move(my_team)},
      {"pickOrderSwaps", Value::array()},
      {"positionSwaps", Value::array()},
      {"queueId", queue_id},
      {"recoveryCounter", 0},
      {"rerollsRemaining", 0},
      {"showQuitButton", false},
      {"skipChampionSelect", false},
      {"theirTeam", std::move(their_team)},
      {"timer", std::move(timer_value)},
      {"trades", Value::array()},
  };
}

// A skin counts as the base one when its id is a multiple of 1000, so 103000 is and 103015 is not.
// The image paths contain champion 103 literally, so ids should come from that champion's range.
// `owned` and `unlocked` are passed separately, and `disabled` is independent of both.
Value skin(std::int32_t id, const char* name, bool unlocked, bool owned, bool disabled, Value children,
           Value colors = Value::array()) {
  return Value{
      {"childSkins", std::move(children)},
      {"chromaPreviewPath", nullptr},
      {"colors", std::move(colors)},
      {"disabled", disabled},
      {"emblems", Value::array()},
      {"groupSplash", ""},
      {"id", id},
      {"isBase", id % 1000 == 0},
      {"isChampionUnlocked", true},
      {"name", name},
      {"ownership", Value{{"loyaltyReward", false}, {"owned", owned}, {"rental", Value{{"rented", false}}},
                          {"xboxGPReward", false}}},
      {"rarityGemPath", ""},
      {"splashPath", "/lol-game-data/assets/v1/champion-splashes/103/" + std::to_string(id) + ".jpg"},
      {"stillObtainable", false},
      {"tilePath", "/lol-game-data/assets/v1/champion-tiles/103/" + std::to_string(id) + ".jpg"},
      {"unlocked", unlocked},
  };
}

// Unlike skin(), this takes one flag for both "owned" and "unlocked". The image path is again
// fixed to champion 103.
Value chroma(std::int32_t id, const char* name, bool owned, Value colors) {
  return Value{
      {"chromaPreviewPath", "/lol-game-data/assets/v1/champion-chroma-images/103/" + std::to_string(id) + ".png"},
      {"colors", std::move(colors)},
      {"disabled", false},
      {"id", id},
      {"isBase", false},
      {"name", name},
      {"ownership", Value{{"loyaltyReward", false}, {"owned", owned}, {"rental", Value{{"rented", false}}},
                          {"xboxGPReward", false}}},
      {"parentSkinId", id / 1000 * 1000 + 1},
      {"shortName", ""},
      {"stage", 0},
      {"unlocked", owned},
  };
}

}  // namespace

// The answer is a bare JSON string, not an object with a phase key.
Value gameflow_phase(const std::string& phase) { return Value(phase); }

// Only the queue's id follows the argument. Its name, its ranked flag and the rest stay those of
// Ranked Flex for any id, and the phase is fixed at "InProgress".
Value gameflow_session(std::int32_t queue_id) {
  return Value{
      {"gameClient", Value{{"observerServerIp", ""}, {"observerServerPort", 0}, {"running", true},
                           {"serverIp", "162.249.72.4"}, {"serverPort", 7152}, {"visible", true}}},
      {"gameData",
       Value{{"gameId", 6912345678LL},
             {"gameName", ""},
             {"isCustomGame", false},
             {"password", ""},
             {"playerChampionSelections", Value::array()},
             {"queue", queue(queue_id, "Ranked Flex", "Ranked Flex", "CLASSIC", "PvP", true, "Available", true)},
             {"spectatorsAllowed", true},
             {"teamOne", Value::array()},
             {"teamTwo", Value::array()}}},
      {"gameDodge", Value{{"dodgeIds", Value::array()}, {"phase", "None"}, {"state", "Invalid"}}},
      {"map", Value{{"gameMode", "CLASSIC"}, {"gameModeName", "Summoner's Rift"}, {"id", 11},
                    {"isDefault", true}, {"mapStringId", "SR"}, {"name", "Summoner's Rift"}}},
      {"phase", "InProgress"},
  };
}

// The entries differ in what a reader must cope with. Queue 450 has no "isVisible" key, 490 has
// null there and 1700 has false; 700 is visible but its requirements are not met, and 900 spells
// its category in lower case. Queues 1090, 2000 and 1700 have team sizes of 8, 1 and 2. The order
// follows neither id nor name.
Value game_queues() {
  return Value{
      queue(440, "Ranked Flex", "5v5 Ranked Flex", "CLASSIC", "PvP", true, "Available", true),
      queue(420, "Ranked Solo/Duo", "5v5 Ranked Solo", "CLASSIC", "PvP", true, "Available", true),
      queue(450, "ARAM", "", "ARAM", "PvP", false, "Available", unsaid(), 12),
      queue(490, "Quickplay", "Quickplay", "CLASSIC", "PvP", false, "Available", nullptr),
      queue(830, "Intro Bots", "Co-op vs. AI Intro", "CLASSIC", "VersusAi", false, "Available", true),
      queue(0, "Custom", "Custom game", "CLASSIC", "Custom", false, "Available", true),
      queue(1090, "TFT", "Teamfight Tactics", "TFT", "PvP", false, "Available", true, 22, 8),
      queue(2000, "Tutorial 1", "Tutorial", "TUTORIAL_MODULE_1", "VersusAi", false, "Available", true, 11, 1),
      queue(700, "Clash", "Clash", "CLASSIC", "PvP", true, "DoesntMeetRequirements", true),
      queue(1700, "Arena", "Arena", "CHERRY", "PvP", false, "Available", false, 30, 2),
      queue(900, "ARURF", "ARURF", "URF", "pvp", false, "Available", true),
  };
}

Value flex_lobby(int members) {
  const auto& people = lobby_people();
  Value list = Value::array();
  // The second bound keeps the index inside the five people, so a request for 8 members yields 5.
  // The first one is the leader. A count of zero gives an empty list, although the lobby still
  // names a local member.
  for (int i = 0; i < members && i < 5; ++i) list.push_back(lobby_member(people[i], i == 0));
  // The pending invitation has no name and the declined one does. The accepted one refers to the
  // second person whatever `members` is, so with a single member that person is invited but not in
  // the list.
  Value invitations{
      invitation(2345678906, puuid_of(6), "", "Pending"),
      invitation(2345678907, puuid_of(7), "Former Name", "Declined"),
      // Still listed by the client after the invitee joined.
      invitation(people[1].summoner_id, people[1].puuid, "", "Accepted"),
  };
  // The restriction's list of summoner ids is empty, so it names no particular player.
  Value restrictions{Value{{"expiredTimestamp", 0},
                           {"restrictionArgs", Value::object()},
                           {"restrictionCode", "QueueDisabled"},
                           {"summonerIds", Value::array()},
                           {"summonerIdsString", ""}}};
  // The local member is built again from the same person and flag as the first list entry, so the
  // two agree.
  return lobby(game_config(440, "CLASSIC", false, true, false), lobby_member(people[0], true), std::move(list),
               std::move(invitations), std::move(restrictions), Value{"UTILITY", "JUNGLE"});
}

Value quick_play_lobby() {
  const Person& me = lobby_people()[0];
  // Skin ids contain their champion: 103015 is skin 15 of champion 103. A slot whose champion
  // changes needs a new skin id as well.
  Value slots{player_slot(103, 103015, "MIDDLE", 4, 14), player_slot(64, 64001, "JUNGLE", 4, 11)};
  Value local = lobby_member(me, true, slots);
  // `local` is copied into both places. Moving it into one argument could leave it empty for the
  // other, because the evaluation order of function arguments is unspecified.
  return lobby(game_config(490, "CLASSIC", false, false, true), local, Value{local}, Value::array(),
               Value::array(), Value::array());
}

Value custom_lobby() {
  const auto& people = lobby_people();
  Value me = lobby_member(people[0], true);
  // Must come before `me` is used below: the team list, the member list and the local member each
  // receive a copy, and later edits would not reach them.
  me["subteamIndex"] = 1;
  // A bot starts as a member with summoner id 0 and empty strings, and so has no puuid. It is
  // recognised by the bot fields set next; its champion 22 is also offered by available_bots().
  Value bot = lobby_member(Person{0, "", "", "", "", ""}, false);
  bot["isBot"] = true;
  bot["botChampionId"] = 22;
  bot["botDifficulty"] = "MEDIUM";
  bot["botId"] = "Bot_Ashe";
  bot["botUuid"] = "c0a8e4f2-7b1d-4e3a-9f6c-5d2b1a0e9f8d";
  bot["summonerInternalName"] = "Ashe Bot";
  bot["summonerName"] = "Ashe Bot";
  Value enemy = lobby_member(people[1], false);
  Value spectator = lobby_member(people[2], false);
  spectator["isSpectator"] = true;

  // The queue id is 0 and the custom flag is true, which leaves the premade sizes empty. The keys
  // set below replace what game_config filled in.
  Value config = game_config(0, "CLASSIC", true, false, false);
  config["customLobbyName"] = "Nightbloom's Game";
  config["customSpectatorPolicy"] = "AllAllowed";
  // The bot appears only here. The member list passed to lobby() holds the local player, the enemy
  // and the spectator, so a reader that needs bots has to look at the team lists.
  config["customTeam100"] = Value{me, bot};
  config["customTeam200"] = Value{enemy};
  config["customSpectators"] = Value{spectator};
  config["maxLobbySize"] = 10;
  config["pickType"] = "SimulPickStrategy";
  Value custom = lobby(std::move(config), me, Value{me, enemy, spectator}, Value::array(), Value::array(),
                       Value::array());
  custom["partyType"] = "closed";
  return custom;
}

// Two entries are special: 999 is inactive although it has a difficulty, and 32 is active but has
// none. The ids are not in order, so a sorted result cannot come from the input order.
Value available_bots() {
  const auto bot = [](std::int32_t id, const char* name, bool active, Value difficulties) {
    return Value{{"active", active}, {"botDifficulties", std::move(difficulties)}, {"id", id}, {"name", name}};
  };
  return Value{
      bot(22, "Ashe", true, Value{"RSINTRO", "RSBEGINNER", "RSINTERMEDIATE"}),
      bot(1, "Annie", true, Value{"RSINTRO", "RSBEGINNER"}),
      bot(999, "Retired", false, Value{"RSINTRO"}),
      bot(32, "Amumu", true, Value::array()),
  };
}

// The second invitation is already accepted, has no sender name and still says it can be accepted,
// so the state has to be checked along with that flag.
Value received_invitations() {
  const auto invite = [](const char* id, std::uint64_t from, const char* name, const char* state, bool can_accept,
                         std::int32_t queue_id, const char* mode) {
    return Value{
        {"canAcceptInvitation", can_accept},
        {"fromSummonerId", from},
        {"fromSummonerName", name},
        {"gameConfig", Value{{"gameMode", mode}, {"inviteGameType", "NORMAL_GAME"}, {"mapId", 11},
                             {"queueId", queue_id}}},
        {"invitationId", id},
        {"invitationType", "lobby"},
        {"restrictions", Value::array()},
        {"state", state},
        {"timestamp", "1718042645123"},
    };
  };
  return Value{
      invite("8a7b6c5d-4e3f-4a1b-9c8d-7e6f5a4b3c2d", 2345678910, "Brightwater#EUW", "Pending", true, 450, "ARAM"),
      invite("1f2e3d4c-5b6a-4978-8695-a4b3c2d1e0f9", 2345678911, "", "Accepted", true, 420, "CLASSIC"),
  };
}

// A search under a leaver penalty: 120.5 of 300 remain. Some times are fractional and others whole
// numbers, so a reader must take both. The nested ready check is "Invalid" because no match has
// been found yet.
Value matchmaking_search() {
  return Value{
      {"dodgeData", Value{{"dodgerId", 0}, {"state", "Invalid"}}},
      {"errors", Value::array()},
      {"estimatedQueueTime", 93.75},
      {"isCurrentlyInQueue", true},
      {"lobbyId", ""},
      {"lowPriorityData", Value{{"bustedLeaverAccessToken", ""}, {"penalizedSummonerIds", Value::array()},
                                {"penaltyTime", 300.0}, {"penaltyTimeRemaining", 120.5}, {"reason", "LEAVER_BUSTED"}}},
      {"queueId", 440},
      {"readyCheck", Value{{"declinerIds", Value::array()}, {"dodgeWarning", "None"}, {"playerResponse", "None"},
                           {"state", "Invalid"}, {"suppressUx", false}, {"timer", 0.0}}},
      {"searchState", "Searching"},
      {"timeInQueue", 41},
  };
}

// Has the same six keys as the ready check nested in matchmaking_search(), here in the state where
// a match waits for an answer. Keep the two alike when a key is added.
Value ready_check() {
  return Value{
      {"declinerIds", Value::array()}, {"dodgeWarning", "None"}, {"playerResponse", "None"},
      {"state", "InProgress"},         {"suppressUx", false},    {"timer", 3.0},
  };
}

Value rune_pages() {
  // `editable` also decides whether the page can be deleted, and `current` sets both "current" and
  // "isActive", so neither pair can disagree. "order" is 0 on each page, which leaves the list
  // order as the only order.
  const auto page = [](std::int64_t id, const char* name, std::int64_t primary, std::int64_t sub, Value perks,
                       bool editable, bool current) {
    return Value{
        {"autoModifiedSelections", Value::array()},
        {"current", current},
        {"id", id},
        {"isActive", current},
        {"isDeletable", editable},
        {"isEditable", editable},
        {"isRecommendationOverride", false},
        {"isTemporary", false},
        {"isValid", true},
        {"lastModified", 1718042645123LL},
        {"name", name},
        {"order", 0},
        {"pageKeystone", nullptr},
        {"primaryStyleId", primary},
        {"quickPlayChampionIds", Value::array()},
        {"recommendationChampionId", 0},
        {"recommendationIndex", 0},
        {"selectedPerkIds", std::move(perks)},
        {"subStyleId", sub},
        {"tooltipBgPath", ""},
        {"uiPerks", Value::array()},
    };
  };
  // The nine perks of a page are four of the primary style, two of the sub style and three shards,
  // in that order. Shard 5008 can occur twice, so the list must not be treated as a set. Exactly
  // one page is current, and the last one can be neither edited nor deleted.
  return Value{
      page(1912345678, "Electrocute Mid", 8100, 8200, Value{8112, 8143, 8138, 8106, 8226, 8210, 5008, 5008, 5001},
           true, false),
      page(1912345679, "Conqueror Jungle", 8000, 8100, Value{8010, 9111, 9104, 8299, 8143, 8135, 5005, 5008, 5001},
           true, true),
      page(60, "Domination", 8100, 8300, Value{8112, 8139, 8138, 8135, 8345, 8347, 5008, 5008, 5002}, false, false),
  };
}

// Relies on the page at index 1 being the one marked current. The element is copied out before the
// temporary list is destroyed.
Value current_rune_page() { return rune_pages()[1]; }

// Derives one consistent draft from the stage. The stage first becomes a count of finished pick
// groups plus the group under way; the action lists follow from these, and the pick loop also
// records each cell's champion for the team lists. The loops therefore have to run in this order:
// actions, then teams, then bans and timer.
Value draft_session(DraftStage stage) {
  // Cell 2 is the "middle" seat. The pick groups, the swap offers and the trades below are chosen
  // to suit this cell, so moving it means changing them too.
  constexpr int kLocal = 2;
  // Indexed by cell, as is `bans`: cells 0 to 4 are allies and 5 to 9 enemies. The 0 in `bans` at
  // cell 7 stands for a player who banned nothing.
  constexpr std::array<std::int32_t, 10> picks{266, 64, 103, 222, 412, 24, 121, 7, 81, 117};
  constexpr std::array<std::int32_t, 10> bans{157, 238, 55, 91, 350, 517, 145, 0, 777, 875};
  // The order in which cells pick, with cells of one group picking at the same time. Each of the
  // ten cells must occur exactly once, or its pick would be missing or doubled.
  static const std::vector<std::vector<int>> pick_groups{{0}, {5, 6}, {1, 2}, {7, 8}, {3, 4}, {9}};

  // How many pick groups are completed, and which one is under way (-1: none).
  int picks_done = 0;
  int picking = -1;
  // Groups below `picks_done` are completed. LocalPick uses 2 for both values because the local
  // cell 2 is in the group at index 2, after {0} and {5, 6}. Finalization's 6 must equal the
  // number of pick groups.
  switch (stage) {
    case DraftStage::Planning:
    case DraftStage::Banning: break;
    case DraftStage::FirstPick: picking = 0; break;
    case DraftStage::LocalPick: picks_done = 2; picking = 2; break;
    case DraftStage::EnemyPick: picks_done = 3; picking = 3; break;
    case DraftStage::Finalization: picks_done = 6; break;
  }
  // Worked out by exclusion, so a stage added later counts as after the bans unless it is named
  // here.
  const bool bans_done = stage != DraftStage::Planning && stage != DraftStage::Banning;

  // Zero means no champion yet. The pick loop fills this in and the team loop reads it.
  std::array<std::int32_t, 10> champion_of{};
  Value actions = Value::array();
  Value ban_group = Value::array();
  // Runs on from bans to picks, so ids are unique in the whole draft. Bans get 1 to 10 and picks
  // 11 to 20 in group order, which makes 15 the local player's pick.
  std::int64_t id = 1;
  for (int cell = 0; cell < 10; ++cell) {
    // Mid-ban, cells 0, 1 and 5 have locked their ban in; the local player hovers one.
    const bool done = bans_done || (stage == DraftStage::Banning && (cell == 0 || cell == 1 || cell == 5));
    // A completed ban takes its champion from the table, so cell 7 completes with champion 0. The
    // hovered 238 is already locked in by cell 1, and differs from the 55 that the local player
    // has banned in later stages.
    const std::int32_t champion = done ? bans[cell] : (stage == DraftStage::Banning && cell == kLocal ? 238 : 0);
    // In the ban phase all ten actions are in progress, including the three already completed.
    ban_group.push_back(draft_action(id++, cell, "ban", champion, done, stage == DraftStage::Banning, 1));
  }
  // The bans form a single group, so `actions` is a list of lists: first this one, then one for
  // each pick group.
  actions.push_back(std::move(ban_group));
  for (int group = 0; group < static_cast<int>(pick_groups.size()); ++group) {
    Value list = Value::array();
    for (int cell : pick_groups[group]) {
      // At most one group is current, and it is not done: when `picking` is set it equals
      // `picks_done`. Later groups are neither, and their actions carry champion 0.
      const bool done = group < picks_done;
      const bool current = group == picking;
      // The player of the current group whose turn it is hovers a champion.
      const std::int32_t champion = done || (current && cell < 5) ? picks[cell] : 0;
      // A hovered champion is shown in the team list as well as in the action. In LocalPick, cells
      // 0, 5 and 6 have locked in 266, 24 and 121, while cells 1 and 2 show 64 and 103 without
      // being completed. In EnemyPick, cells 7 and 8 are picking but show nothing.
      if (done || (current && cell < 5)) champion_of[cell] = picks[cell];
      list.push_back(draft_action(id++, cell, "pick", champion, done, current, group + 1));
    }
    actions.push_back(std::move(list));
  }

  Value my_team = Value::array();
  Value their_team = Value::array();
  for (int cell = 0; cell < 10; ++cell) {
    // Only allies in the planning stage declare an intent. Their champion id is still 0 then, so
    // intent and champion are not set together.
    const std::int32_t intent = stage == DraftStage::Planning && cell < 5 ? picks[cell] : 0;
    (cell < 5 ? my_team : their_team).push_back(draft_player(cell, champion_of[cell], intent, kLocal));
  }

  // The client fills its own ban lists only once the ban phase is over.
  Value my_bans = Value::array();
  Value their_bans = Value::array();
  if (bans_done) {
    for (int cell = 0; cell < 10; ++cell) {
      // Cell 7 has no ban and is skipped, so the enemy list has four entries and not five.
      // Positions in that list therefore do not correspond to cells.
      if (bans[cell] != 0) (cell < 5 ? my_bans : their_bans).push_back(bans[cell]);
    }
  }
  // The number of bans is 10 in each stage, even while both lists are empty, so it does not tell
  // how many bans have been made.
  Value ban_lists{{"myTeamBans", my_bans}, {"numBans", 10}, {"theirTeamBans", their_bans}};

  Value timer_value;
  // The three pick stages reuse the phase name of the ban stage, so the phase alone does not tell
  // bans from picks; the actions do. A stage without a case here would leave the timer null.
  switch (stage) {
    case DraftStage::Planning: timer_value = timer("PLANNING", 24731.4, 30000); break;
    case DraftStage::Banning: timer_value = timer("BAN_PICK", 18204.9, 30000); break;
    case DraftStage::FirstPick:
    case DraftStage::LocalPick:
    case DraftStage::EnemyPick: timer_value = timer("BAN_PICK", 29893, 30000); break;
    case DraftStage::Finalization: timer_value = timer("FINALIZATION", 28012.6, 30000); break;
  }

  // The lists are moved away here and must not be read afterwards. The additions below go to the
  // finished session.
  Value draft = session(440, kLocal, std::move(my_team), std::move(their_team), std::move(actions),
                        std::move(ban_lists), std::move(timer_value));
  // The offers are for cells 3 and 4, the allies who have not picked yet in either stage.
  if (stage == DraftStage::LocalPick || stage == DraftStage::EnemyPick) {
    draft["pickOrderSwaps"] = Value{swap_offer(31, 3, "AVAILABLE"), swap_offer(32, 4, "INVALID")};
  }
  // The offers cover three different states, and none is for the local cell 2. Cell 4 has no trade
  // at all, so a reader cannot expect one for each ally.
  if (stage == DraftStage::Finalization) {
    draft["trades"] = Value{swap_offer(41, 0, "AVAILABLE"), swap_offer(42, 1, "SENT"), swap_offer(43, 3, "BUSY")};
  }
  return draft;
}

// Starts from the same session defaults as draft_session, with queue 450 and no bans, and then
// turns on the bench and a single reroll.
Value bench_session() {
  Value my_team = Value::array();
  Value their_team = Value::array();
  // The players have no champion here, although the local player's action already carries 103. The
  // last argument puts the local player in cell 2, which must match the cell of that action and
  // the one given to session().
  for (int cell = 0; cell < 5; ++cell) my_team.push_back(draft_player(cell, 0, 0, 2));
  for (int cell = 5; cell < 10; ++cell) their_team.push_back(draft_player(cell, 0, 0, 2));
  // An all-random mode: the local player's only action is the pick of the roll.
  Value actions{Value{draft_action(1, 2, "pick", 103, false, true, 1)}};
  Value bans{{"myTeamBans", Value::array()}, {"numBans", 0}, {"theirTeamBans", Value::array()}};
  Value aram = session(450, 2, std::move(my_team), std::move(their_team), std::move(actions), std::move(bans),
                       timer("BAN_PICK", 52481.0, 60000));
  // These three replace defaults of session(), which leaves rerolls and the bench off.
  aram["allowRerolling"] = true;
  aram["rerollsRemaining"] = 1;
  aram["benchEnabled"] = true;
  Value bench = Value::array();
  // Exactly one bench champion, 350, has priority, and it is neither first nor last in the list.
  for (std::int32_t champion : {86, 117, 21, 350, 895}) {
    bench.push_back(Value{{"championId", champion}, {"isPriority", champion == 350}});
  }
  aram["benchChampions"] = std::move(bench);
  return aram;
}

// Covers the distinct states of a skin: a plain base skin, an owned one with three chromas of
// which 103017 is not owned, one that is locked, and one that is owned and unlocked yet disabled.
// Chroma 103018 gives one colour where its siblings give two.
Value skin_carousel() {
  return Value{
      skin(103000, "Ahri", true, true, false, Value::array()),
      skin(103015, "Spirit Blossom Ahri", true, true, false,
           Value{chroma(103016, "Spirit Blossom Ahri (Ruby)", true, Value{"#D33528", "#D33528"}),
                 chroma(103017, "Spirit Blossom Ahri (Pearl)", false, Value{"#ECF9F8", "#ECF9F8"}),
                 chroma(103018, "Spirit Blossom Ahri (Obsidian)", true, Value{"#27211C"})},
           Value{"#D33528"}),
      skin(103027, "Arcade Ahri", false, false, false, Value::array()),
      skin(103028, "Star Guardian Ahri", true, true, true, Value::array()),
  };
}

// Starting from Value::array() makes an empty input give [] and not null. Order and duplicates are
// kept.
Value champion_ids(std::initializer_list<std::int32_t> ids) {
  Value list = Value::array();
  for (std::int32_t id : ids) list.push_back(id);
  return list;
}

Value lobby_messages(int count) {
  const auto& people = lobby_people();
  Value messages = Value::array();
  for (int i = 0; i < count; ++i) {
    // The senders take turns, so message 7 comes from the person at index 2.
    const Person& from = people[i % people.size()];
    // Messages 0, 25, 50 and so on are system messages. As 25 is a multiple of the five senders,
    // these come from the local player.
    const bool system = i % 25 == 0;
    // The message id joins a growing number with the index, so it is unique: message 7 gets
    // "1718042645130:7". The timestamps are one second apart and follow the wrapping of chat_time
    // for very long lists.
    messages.push_back(Value{
        {"body", system ? std::string("joined_room") : "message " + std::to_string(i)},
        {"fromId", from.puuid + "@eu1.pvp.net"},
        {"fromObfuscatedSummonerId", 0},
        {"fromPid", from.puuid + "@eu1.pvp.net"},
        {"fromPuuid", from.puuid},
        {"fromSummonerId", from.summoner_id},
        {"id", std::to_string(1718042645123LL + i) + ":" + std::to_string(i)},
        {"isHistorical", false},
        {"timestamp", chat_time(i)},
        {"type", system ? "system" : "groupchat"},
    });
  }
  return messages;
}

// Each property cycles through its own table, so lengths 6, 4 and 8 combine differently from one
// friend to the next. The names mix accents, capitals and other scripts and are not sorted.
Value friends(int count) {
  static constexpr std::array<const char*, 6> availabilities{"chat", "away", "dnd", "mobile", "offline", "online"};
  static constexpr std::array<const char*, 4> products{"league_of_legends", "valorant", "bacon", ""};
  static constexpr std::array<const char*, 8> names{"Émile", "zed main", "ÖZIL", "alice", "Bob", "",
                                                    "İnci", "ΣΟΦΙΑ"};
  Value list = Value::array();
  for (int i = 0; i < count; ++i) {
    // The offset of 1000 keeps friends' ids apart from those of the lobby members, the invitees
    // and the hidden enemies, which use small numbers.
    const std::string puuid = puuid_of(1000 + i);
    // The first eight friends have the bare names. Later ones get their index to stay distinct, so
    // friend 12 is "Bob 12"; friend 13, whose base name is empty, becomes a space followed by 13.
    const std::string name = names[i % names.size()] + std::string(i < 8 ? "" : " " + std::to_string(i));
    const char* availability = availabilities[i % availabilities.size()];
    // An offline friend has no product. The string_view makes this a comparison of characters;
    // comparing the two char pointers would compare addresses.
    const char* product = std::string_view(availability) == "offline" ? "" : products[i % products.size()];
    // "gameName" is tested on the base name, so friend 13 has an empty one although "name" is not
    // empty. Each third friend, starting with the first, has no tag.
    list.push_back(Value{
        {"availability", availability},
        {"displayGroupId", 0},
        {"displayGroupName", ""},
        {"gameName", names[i % names.size()][0] == '\0' ? std::string() : name},
        {"gameTag", i % 3 == 0 ? "" : "EUW"},
        {"groupId", 0},
        {"groupName", "**Default"},
        {"icon", 4568},
        {"id", puuid + "@eu1.pvp.net"},
        {"isP2PConversationMuted", false},
        {"lastSeenOnlineTimestamp", nullptr},
        {"lol", Value{{"gameQueueType", ""}, {"gameStatus", "outOfGame"}, {"level", "312"}, {"rankedLeagueTier", "GOLD"}}},
        {"name", name},
        {"note", ""},
        {"patchline", "live"},
        {"pid", puuid + "@eu1.pvp.net"},
        {"platformId", "EUW1"},
        {"product", product},
        {"productName", ""},
        {"puuid", puuid},
        {"statusMessage", ""},
        {"summary", ""},
        {"summonerId", 3400000000ULL + static_cast<std::uint64_t>(i)},
        {"time", 0},
    });
  }
  return list;
}

}  // namespace tarn::testing::league
