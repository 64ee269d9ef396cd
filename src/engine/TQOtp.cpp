/*
 * Computes RFC 2289 one-time passwords for "otp-md4" and "otp-md5" challenges. ParseOtpChallenge
 * takes the sequence number and seed out of a server reply. OtpCompute hashes the lowercased seed
 * joined to the pass phrase, folds the 16-byte digest to 64 bits, and then rehashes those 8 bytes
 * once per sequence step. OtpWords turns the final value into six dictionary words that carry a
 * two-bit checksum. MD4 comes from OpenSSL's legacy provider when that provider can be loaded and
 * from a built-in implementation otherwise.
 */
#include "engine/TQOtp.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <openssl/evp.h>
#include <openssl/provider.h>

namespace tarnwick {

namespace {

// The standard dictionary of RFC 2289 (Appendix D), in its order: 571 words of one to three
// letters, then 1477 words of four letters.
constexpr const char* kDictionaryText =
    "A ABE ACE ACT AD ADA ADD AGO AID AIM AIR ALL ALP AM AMY AN "
    "ANA AND ANN ANT ANY APE APS APT ARC ARE ARK ARM ART AS ASH ASK "
    "AT ATE AUG AUK AVE AWE AWK AWL AWN AX AYE BAD BAG BAH BAM BAN "
    "BAR BAT BAY BE BED BEE BEG BEN BET BEY BIB BID BIG BIN BIT BOB "
    "BOG BON BOO BOP BOW BOY BUB BUD BUG BUM BUN BUS BUT BUY BY BYE "
    "CAB CAL CAM CAN CAP CAR CAT CAW COD COG COL CON COO COP COT COW "
    "COY CRY CUB CUE CUP CUR CUT DAB DAD DAM DAN DAR DAY DEE DEL DEN "
    "DES DEW DID DIE DIG DIN DIP DO DOE DOG DON DOT DOW DRY DUB DUD "
    "DUE DUG DUN EAR EAT ED EEL EGG EGO ELI ELK ELM ELY EM END EST "
    "ETC EVA EVE EWE EYE FAD FAN FAR FAT FAY FED FEE FEW FIB FIG FIN "
    "FIR FIT FLO FLY FOE FOG FOR FRY FUM FUN FUR GAB GAD GAG GAL GAM "
    "GAP GAS GAY GEE GEL GEM GET GIG GIL GIN GO GOT GUM GUN GUS GUT "
    "GUY GYM GYP HA HAD HAL HAM HAN HAP HAS HAT HAW HAY HE HEM HEN "
    "HER HEW HEY HI HID HIM HIP HIS HIT HO HOB HOC HOE HOG HOP HOT "
    "HOW HUB HUE HUG HUH HUM HUT I ICY IDA IF IKE ILL INK INN IO "
    "ION IQ IRA IRE IRK IS IT ITS IVY JAB JAG JAM JAN JAR JAW JAY "
    "JET JIG JIM JO JOB JOE JOG JOT JOY JUG JUT KAY KEG KEN KEY KID "
    "KIM KIN KIT LA LAB LAC LAD LAG LAM LAP LAW LAY LEA LED LEE LEG "
    "LEN LEO LET LEW LID LIE LIN LIP LIT LO LOB LOG LOP LOS LOT LOU "
    "LOW LOY LUG LYE MA MAC MAD MAE MAN MAO MAP MAT MAW MAY ME MEG "
    "MEL MEN MET MEW MID MIN MIT MOB MOD MOE MOO MOP MOS MOT MOW MUD "
    "MUG MUM MY NAB NAG NAN NAP NAT NAY NE NED NEE NET NEW NIB NIL "
    "NIP NIT NO NOB NOD NON NOR NOT NOV NOW NU NUN NUT O OAF OAK "
    "OAR OAT ODD ODE OF OFF OFT OH OIL OK OLD ON ONE OR ORB ORE "
    "ORR OS OTT OUR OUT OVA OW OWE OWL OWN OX PA PAD PAL PAM PAN "
    "PAP PAR PAT PAW PAY PEA PEG PEN PEP PER PET PEW PHI PI PIE PIN "
    "PIT PLY PO POD POE POP POT POW PRO PRY PUB PUG PUN PUP PUT QUO "
    "RAG RAM RAN RAP RAT RAW RAY REB RED REP RET RIB RID RIG RIM RIO "
    "RIP ROB ROD ROE RON ROT ROW ROY RUB RUE RUG RUM RUN RYE SAC SAD "
    "SAG SAL SAM SAN SAP SAT SAW SAY SEA SEC SEE SEN SET SEW SHE SHY "
    "SIN SIP SIR SIS SIT SKI SKY SLY SO SOB SOD SON SOP SOW SOY SPA "
    "SPY SUB SUD SUE SUM SUN SUP TAB TAD TAG TAN TAP TAR TEA TED TEE "
    "TEN THE THY TIC TIE TIM TIN TIP TO TOE TOG TOM TON TOO TOP TOW "
    "TOY TRY TUB TUG TUM TUN TWO UN UP US USE VAN VAT VET VIE WAD "
    "WAG WAR WAS WAY WE WEB WED WEE WET WHO WHY WIN WIT WOK WON WOO "
    "WOW WRY WU YAM YAP YAW YE YEA YES YET YOU ABED ABEL ABET ABLE ABUT "
    "ACHE ACID ACME ACRE ACTA ACTS ADAM ADDS ADEN AFAR AFRO AGEE AHEM AHOY AIDA AIDE "
    "AIDS AIRY AJAR AKIN ALAN ALEC ALGA ALIA ALLY ALMA ALOE ALSO ALTO ALUM ALVA AMEN "
    "AMES AMID AMMO AMOK AMOS AMRA ANDY ANEW ANNA ANNE ANTE ANTI AQUA ARAB ARCH AREA "
    "ARGO ARID ARMY ARTS ARTY ASIA ASKS ATOM AUNT AURA AUTO AVER AVID AVIS AVON AVOW "
    "AWAY AWRY BABE BABY BACH BACK BADE BAIL BAIT BAKE BALD BALE BALI BALK BALL BALM "
    "BAND BANE BANG BANK BARB BARD BARE BARK BARN BARR BASE BASH BASK BASS BATE BATH "
    "BAWD BAWL BEAD BEAK BEAM BEAN BEAR BEAT BEAU BECK BEEF BEEN BEER BEET BELA BELL "
    "BELT BEND BENT BERG BERN BERT BESS BEST BETA BETH BHOY BIAS BIDE BIEN BILE BILK "
    "BILL BIND BING BIRD BITE BITS BLAB BLAT BLED BLEW BLOB BLOC BLOT BLOW BLUE BLUM "
    "BLUR BOAR BOAT BOCA BOCK BODE BODY BOGY BOHR BOIL BOLD BOLO BOLT BOMB BONA BOND "
    "BONE BONG BONN BONY BOOK BOOM BOON BOOT BORE BORG BORN BOSE BOSS BOTH BOUT BOWL "
    "BOYD BRAD BRAE BRAG BRAN BRAY BRED BREW BRIG BRIM BROW BUCK BUDD BUFF BULB BULK "
    "BULL BUNK BUNT BUOY BURG BURL BURN BURR BURT BURY BUSH BUSS BUST BUSY BYTE CADY "
    "CAFE CAGE CAIN CAKE CALF CALL CALM CAME CANE CANT CARD CARE CARL CARR CART CASE "
    "CASH CASK CAST CAVE CEIL CELL CENT CERN CHAD CHAR CHAT CHAW CHEF CHEN CHEW CHIC "
    "CHIN CHOU CHOW CHUB CHUG CHUM CITE CITY CLAD CLAM CLAN CLAW CLAY CLOD CLOG CLOT "
    "CLUB CLUE COAL COAT COCA COCK COCO CODA CODE CODY COED COIL COIN COKE COLA COLD "
    "COLT COMA COMB COME COOK COOL COON COOT CORD CORE CORK CORN COST COVE COWL CRAB "
    "CRAG CRAM CRAY CREW CRIB CROW CRUD CUBA CUBE CUFF CULL CULT CUNY CURB CURD CURE "
    "CURL CURT CUTS DADE DALE DAME DANA DANE DANG DANK DARE DARK DARN DART DASH DATA "
    "DATE DAVE DAVY DAWN DAYS DEAD DEAF DEAL DEAN DEAR DEBT DECK DEED DEEM DEER DEFT "
    "DEFY DELL DENT DENY DESK DIAL DICE DIED DIET DIME DINE DING DINT DIRE DIRT DISC "
    "DISH DISK DIVE DOCK DOES DOLE DOLL DOLT DOME DONE DOOM DOOR DORA DOSE DOTE DOUG "
    "DOUR DOVE DOWN DRAB DRAG DRAM DRAW DREW DRUB DRUG DRUM DUAL DUCK DUCT DUEL DUET "
    "DUKE DULL DUMB DUNE DUNK DUSK DUST DUTY EACH EARL EARN EASE EAST EASY EBEN ECHO "
    "EDDY EDEN EDGE EDGY EDIT EDNA EGAN ELAN ELBA ELLA ELSE EMIL EMIT EMMA ENDS ERIC "
    "EROS EVEN EVER EVIL EYED FACE FACT FADE FAIL FAIN FAIR FAKE FALL FAME FANG FARM "
    "FAST FATE FAWN FEAR FEAT FEED FEEL FEET FELL FELT FEND FERN FEST FEUD FIEF FIGS "
    "FILE FILL FILM FIND FINE FINK FIRE FIRM FISH FISK FIST FITS FIVE FLAG FLAK FLAM "
    "FLAT FLAW FLEA FLED FLEW FLIT FLOC FLOG FLOW FLUB FLUE FOAL FOAM FOGY FOIL FOLD "
    "FOLK FOND FONT FOOD FOOL FOOT FORD FORE FORK FORM FORT FOSS FOUL FOUR FOWL FRAU "
    "FRAY FRED FREE FRET FREY FROG FROM FUEL FULL FUME FUND FUNK FURY FUSE FUSS GAFF "
    "GAGE GAIL GAIN GAIT GALA GALE GALL GALT GAME GANG GARB GARY GASH GATE GAUL GAUR "
    "GAVE GAWK GEAR GELD GENE GENT GERM GETS GIBE GIFT GILD GILL GILT GINA GIRD GIRL "
    "GIST GIVE GLAD GLEE GLEN GLIB GLOB GLOM GLOW GLUE GLUM GLUT GOAD GOAL GOAT GOER "
    "GOES GOLD GOLF GONE GONG GOOD GOOF GORE GORY GOSH GOUT GOWN GRAB GRAD GRAY GREG "
    "GREW GREY GRID GRIM GRIN GRIT GROW GRUB GULF GULL GUNK GURU GUSH GUST GWEN GWYN "
    "HAAG HAAS HACK HAIL HAIR HALE HALF HALL HALO HALT HAND HANG HANK HANS HARD HARK "
    "HARM HART HASH HAST HATE HATH HAUL HAVE HAWK HAYS HEAD HEAL HEAR HEAT HEBE HECK "
    "HEED HEEL HEFT HELD HELL HELM HERB HERD HERE HERO HERS HESS HEWN HICK HIDE HIGH "
    "HIKE HILL HILT HIND HINT HIRE HISS HIVE HOBO HOCK HOFF HOLD HOLE HOLM HOLT HOME "
    "HONE HONK HOOD HOOF HOOK HOOT HORN HOSE HOST HOUR HOVE HOWE HOWL HOYT HUCK HUED "
    "HUFF HUGE HUGH HUGO HULK HULL HUNK HUNT HURD HURL HURT HUSH HYDE HYMN IBIS ICON "
    "IDEA IDLE IFFY INCA INCH INTO IONS IOTA IOWA IRIS IRMA IRON ISLE ITCH ITEM IVAN "
    "JACK JADE JAIL JAKE JANE JAVA JEAN JEFF JERK JESS JEST JIBE JILL JILT JIVE JOAN "
    "JOBS JOCK JOEL JOEY JOHN JOIN JOKE JOLT JOVE JUDD JUDE JUDO JUDY JUJU JUKE JULY "
    "JUNE JUNK JUNO JURY JUST JUTE KAHN KALE KANE KANT KARL KATE KEEL KEEN KENO KENT "
    "KERN KERR KEYS KICK KILL KIND KING KIRK KISS KITE KLAN KNEE KNEW KNIT KNOB KNOT "
    "KNOW KOCH KONG KUDO KURD KURT KYLE LACE LACK LACY LADY LAID LAIN LAIR LAKE LAMB "
    "LAME LAND LANE LANG LARD LARK LASS LAST LATE LAUD LAVA LAWN LAWS LAYS LEAD LEAF "
    "LEAK LEAN LEAR LEEK LEER LEFT LEND LENS LENT LEON LESK LESS LEST LETS LIAR LICE "
    "LICK LIED LIEN LIES LIEU LIFE LIFT LIKE LILA LILT LILY LIMA LIMB LIME LIND LINE "
    "LINK LINT LION LISA LIST LIVE LOAD LOAF LOAM LOAN LOCK LOFT LOGE LOIS LOLA LONE "
    "LONG LOOK LOON LOOT LORD LORE LOSE LOSS LOST LOUD LOVE LOWE LUCK LUCY LUGE LUKE "
    "LULU LUND LUNG LURA LURE LURK LUSH LUST LYLE LYNN LYON LYRA MACE MADE MAGI MAID "
    "MAIL MAIN MAKE MALE MALI MALL MALT MANA MANN MANY MARC MARE MARK MARS MART MARY "
    "MASH MASK MASS MAST MATE MATH MAUL MAYO MEAD MEAL MEAN MEAT MEEK MEET MELD MELT "
    "MEMO MEND MENU MERT MESH MESS MICE MIKE MILD MILE MILK MILL MILT MIMI MIND MINE "
    "MINI MINK MINT MIRE MISS MIST MITE MITT MOAN MOAT MOCK MODE MOLD MOLE MOLL MOLT "
    "MONA MONK MONT MOOD MOON MOOR MOOT MORE MORN MORT MOSS MOST MOTH MOVE MUCH MUCK "
    "MUDD MUFF MULE MULL MURK MUSH MUST MUTE MUTT MYRA MYTH NAGY NAIL NAIR NAME NARY "
    "NASH NAVE NAVY NEAL NEAR NEAT NECK NEED NEIL NELL NEON NERO NESS NEST NEWS NEWT "
    "NIBS NICE NICK NILE NINA NINE NOAH NODE NOEL NOLL NONE NOOK NOON NORM NOSE NOTE "
    "NOUN NOVA NUDE NULL NUMB OATH OBEY OBOE ODIN OHIO OILY OINT OKAY OLAF OLDY OLGA "
    "OLIN OMAN OMEN OMIT ONCE ONES ONLY ONTO ONUS ORAL ORGY OSLO OTIS OTTO OUCH OUST "
    "OUTS OVAL OVEN OVER OWLY OWNS QUAD QUIT QUOD RACE RACK RACY RAFT RAGE RAID RAIL "
    "RAIN RAKE RANK RANT RARE RASH RATE RAVE RAYS READ REAL REAM REAR RECK REED REEF "
    "REEK REEL REID REIN RENA REND RENT REST RICE RICH RICK RIDE RIFT RILL RIME RING "
    "RINK RISE RISK RITE ROAD ROAM ROAR ROBE ROCK RODE ROIL ROLL ROME ROOD ROOF ROOK "
    "ROOM ROOT ROSA ROSE ROSS ROSY ROTH ROUT ROVE ROWE ROWS RUBE RUBY RUDE RUDY RUIN "
    "RULE RUNG RUNS RUNT RUSE RUSH RUSK RUSS RUST RUTH SACK SAFE SAGE SAID SAIL SALE "
    "SALK SALT SAME SAND SANE SANG SANK SARA SAUL SAVE SAYS SCAN SCAR SCAT SCOT SEAL "
    "SEAM SEAR SEAT SEED SEEK SEEM SEEN SEES SELF SELL SEND SENT SETS SEWN SHAG SHAM "
    "SHAW SHAY SHED SHIM SHIN SHOD SHOE SHOT SHOW SHUN SHUT SICK SIDE SIFT SIGH SIGN "
    "SILK SILL SILO SILT SINE SING SINK SIRE SITE SITS SITU SKAT SKEW SKID SKIM SKIN "
    "SKIT SLAB SLAM SLAT SLAY SLED SLEW SLID SLIM SLIT SLOB SLOG SLOT SLOW SLUG SLUM "
    "SLUR SMOG SMUG SNAG SNOB SNOW SNUB SNUG SOAK SOAR SOCK SODA SOFA SOFT SOIL SOLD "
    "SOME SONG SOON SOOT SORE SORT SOUL SOUR SOWN STAB STAG STAN STAR STAY STEM STEW "
    "STIR STOW STUB STUN SUCH SUDS SUIT SULK SUMS SUNG SUNK SURE SURF SWAB SWAG SWAM "
    "SWAN SWAT SWAY SWIM SWUM TACK TACT TAIL TAKE TALE TALK TALL TANK TASK TATE TAUT "
    "TEAL TEAM TEAR TECH TEEM TEEN TEET TELL TEND TENT TERM TERN TESS TEST THAN THAT "
    "THEE THEM THEN THEY THIN THIS THUD THUG TICK TIDE TIDY TIED TIER TILE TILL TILT "
    "TIME TINA TINE TINT TINY TIRE TOAD TOGO TOIL TOLD TOLL TONE TONG TONY TOOK TOOL "
    "TOOT TORE TORN TOTE TOUR TOUT TOWN TRAG TRAM TRAY TREE TREK TRIG TRIM TRIO TROD "
    "TROT TROY TRUE TUBA TUBE TUCK TUFT TUNA TUNE TUNG TURF TURN TUSK TWIG TWIN TWIT "
    "ULAN UNIT URGE USED USER USES UTAH VAIL VAIN VALE VARY VASE VAST VEAL VEDA VEIL "
    "VEIN VEND VENT VERB VERY VETO VICE VIEW VINE VISE VOID VOLT VOTE WACK WADE WAGE "
    "WAIL WAIT WAKE WALE WALK WALL WALT WAND WANE WANG WANT WARD WARM WARN WART WASH "
    "WAST WATS WATT WAVE WAVY WAYS WEAK WEAL WEAN WEAR WEED WEEK WEIR WELD WELL WELT "
    "WENT WERE WERT WEST WHAM WHAT WHEE WHEN WHET WHOA WHOM WICK WIFE WILD WILL WIND "
    "WINE WING WINK WINO WIRE WISE WISH WITH WOLF WONT WOOD WOOL WORD WORE WORK WORM "
    "WORN WOVE WRIT WYNN YALE YANG YANK YARD YARN YAWL YAWN YEAH YEAR YELL YOGA YOKE ";

// Counts blanks, not words; every word in the text, the last one included, is followed by exactly
// one blank, so the two counts match.
constexpr int CountWords(const char* text) {
    int n = 0;
    for (const char* p = text; *p; ++p)
        if (*p == ' ')
            ++n;
    return n;
}
// 2048 words are exactly the values of an 11-bit index, which OtpWords relies on when it indexes
// without a bounds check.
static_assert(CountWords(kDictionaryText) == 2048, "the dictionary holds 2048 words");

const std::vector<std::string_view>& Dictionary() {
    static const std::vector<std::string_view> words = [] {
        std::vector<std::string_view> out;
        out.reserve(2048);
        std::string_view text(kDictionaryText);
        // Each word is cut at its trailing blank; the blank after the last word leaves the text
        // empty, which ends the loop without pushing an empty word.
        while (!text.empty()) {
            const size_t blank = text.find(' ');
            out.push_back(text.substr(0, blank));
            text.remove_prefix(blank + 1);
        }
        return out;
    }();
    return words;
}

// ---- MD4 --------------------------------------------------------------------------------------
// OpenSSL 3 keeps MD4 in its legacy provider. It is loaded into a library context of our own, so
// that the rest of the program keeps the default algorithm set.
const EVP_MD* LegacyMd4() {
    // Built once on first use; a null result (no context, no provider or no digest) makes Digest
    // fall back to OtpMd4Fallback.
    static const EVP_MD* md = []() -> const EVP_MD* {
        OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
        if (!context)
            return nullptr;
        if (!OSSL_PROVIDER_load(context, "legacy")) {
            OSSL_LIB_CTX_free(context);
            return nullptr;
        }
        // Context, provider and digest live as long as the program.
        return EVP_MD_fetch(context, "MD4", nullptr);
    }();
    return md;
}

uint32_t Rotl(uint32_t x, int s) {
    // Callers pass only shifts between 3 and 19, so neither shift below reaches 32.
    return (x << s) | (x >> (32 - s));
}

void Md4Block(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    // Reads the block as sixteen little-endian 32-bit words.
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
               uint32_t(block[4 * i + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    auto f = [](uint32_t u, uint32_t v, uint32_t w) { return (u & v) | (~u & w); };
    auto g = [](uint32_t u, uint32_t v, uint32_t w) { return (u & v) | (u & w) | (v & w); };
    auto h = [](uint32_t u, uint32_t v, uint32_t w) { return u ^ v ^ w; };
    static const int r1[4] = {3, 7, 11, 19}, r2[4] = {3, 5, 9, 13}, r3[4] = {3, 9, 11, 15};
    // Three rounds of sixteen steps. Each step updates one register and then rotates the four
    // roles, so after four steps every register has changed once, and the rotation amounts repeat
    // in that same cycle of four.
    for (int i = 0; i < 16; ++i) {
        const uint32_t t = Rotl(a + f(b, c, d) + x[i], r1[i % 4]);
        a = d, d = c, c = b, b = t;
    }
    // The second round takes the message words column by column: 0, 4, 8, 12, then 1, 5, 9, 13,
    // and so on.
    static const int order2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    for (int i = 0; i < 16; ++i) {
        const uint32_t t = Rotl(a + g(b, c, d) + x[order2[i]] + 0x5a827999u, r2[i % 4]);
        a = d, d = c, c = b, b = t;
    }
    static const int order3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int i = 0; i < 16; ++i) {
        const uint32_t t = Rotl(a + h(b, c, d) + x[order3[i]] + 0x6ed9eba1u, r3[i % 4]);
        a = d, d = c, c = b, b = t;
    }
    // The block's result is added onto the incoming state, so blocks processed in sequence chain
    // together.
    state[0] += a, state[1] += b, state[2] += c, state[3] += d;
}

std::array<uint8_t, 16> Digest(std::string_view data, TQOtpDigest digest) {
    std::array<uint8_t, 16> out{};
    // MD5 comes from the default provider; MD4 needs the separately loaded legacy digest.
    const EVP_MD* md = digest == TQOtpDigest::Md4 ? LegacyMd4() : EVP_md5();
    unsigned int len = 0;
    // Only a complete 16-byte digest is used; anything else falls through to the fallback or to
    // the zeroed array.
    if (md && EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr) == 1 && len == 16)
        return out;
    if (digest == TQOtpDigest::Md4)
        return OtpMd4Fallback(data);
    return out;
}

// RFC 2289 folding for MD4 and MD5: the two 64-bit halves combined by exclusive or. The value keeps
// the digest's byte order, first byte most significant.
uint64_t Fold(const std::array<uint8_t, 16>& d) {
    // For example, if bytes 0 and 8 of the digest are 0x12 and 0x34, the top byte of the result is
    // 0x26.
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | uint8_t(d[i] ^ d[i + 8]);
    return v;
}

std::string ToBytes(uint64_t v) {
    std::string out(8, '\0');
    // Writes the value most significant byte first, so ToBytes(Fold(d)) gives the eight xor-ed
    // bytes in the digest's own order, and that is what the next round hashes.
    for (int i = 7; i >= 0; --i, v >>= 8)
        out[i] = static_cast<char>(v & 0xff);
    return out;
}

// Fields of a challenge: separated by runs of blanks (and line ends), with text between a pair of
// ' or " kept together as in queue entries.
std::vector<std::string> SplitFields(std::string_view text, size_t maxFields) {
    std::vector<std::string> fields;
    std::string current;
    bool inField = false;
    char quote = 0;
    // A quote opens wherever it appears, even in the middle of a field. Quote characters stay in
    // the field, blanks inside quotes do not split it, and an unclosed quote keeps the rest of the
    // text in one field.
    for (char c : text) {
        if (quote) {
            current += c;
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (inField) {
                fields.push_back(std::move(current));
                current.clear();
                inField = false;
                // Stops as soon as maxFields fields are complete, so text past them is never
                // scanned.
                if (fields.size() >= maxFields)
                    return fields;
            }
            continue;
        }
        if (c == '\'' || c == '"')
            quote = c;
        current += c;
        inField = true;
    }
    if (inField)
        fields.push_back(std::move(current));
    return fields;
}

} // namespace

std::array<uint8_t, 16> OtpMd4Fallback(std::string_view data) {
    uint32_t state[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    const uint64_t bitLength = uint64_t(data.size()) * 8;
    size_t offset = 0;
    // Whole 64-byte blocks are hashed straight from the input; only the remainder, under 64 bytes,
    // is copied into tail.
    while (data.size() - offset >= 64) {
        Md4Block(state, reinterpret_cast<const uint8_t*>(data.data() + offset));
        offset += 64;
    }
    uint8_t tail[128] = {};
    const size_t rest = data.size() - offset;
    std::memcpy(tail, data.data() + offset, rest);
    tail[rest] = 0x80;
    // The remainder, the 0x80 byte and the 8-byte length must fit: 55 bytes give 64 and one block,
    // while 56 bytes give 65 and need a second block, which the 128-byte tail allows for.
    const size_t total = rest + 1 + 8 <= 64 ? 64 : 128;
    for (int i = 0; i < 8; ++i)
        tail[total - 8 + i] = static_cast<uint8_t>(bitLength >> (8 * i));
    for (size_t i = 0; i < total; i += 64)
        Md4Block(state, tail + i);
    std::array<uint8_t, 16> out{};
    // The digest is the four state words, each written little-endian.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = static_cast<uint8_t>(state[i] >> (8 * j));
    return out;
}

bool ParseOtpChallenge(const std::string& reply, std::string& seed, int& sequence, bool* malformed) {
    seed.clear();
    sequence = 0;
    if (malformed)
        *malformed = false;
    // The search starts at "otp-md", so the first field is the algorithm token, the second is the
    // sequence and the third is the seed. A reply with no such text returns false and leaves
    // malformed false.
    const size_t at = reply.find("otp-md");
    if (at == std::string::npos)
        return false;
    const std::vector<std::string> fields = SplitFields(std::string_view(reply).substr(at), 3);
    // Up to nine digits keeps std::stoi within a 32-bit int and rules out signs and other
    // characters. For example, "... otp-md5 499 ke1234 ..." gives sequence 499 and seed "ke1234".
    bool ok = fields.size() >= 3 && !fields[1].empty() && fields[1].size() <= 9 &&
              std::all_of(fields[1].begin(), fields[1].end(), [](char c) { return c >= '0' && c <= '9'; });
    const int value = ok ? std::stoi(fields[1]) : 0;
    ok = ok && value <= kOtpMaxSequence && !fields[2].empty();
    // Only a reply that names an OTP method but has a bad sequence or seed sets malformed, so
    // callers can tell that case from a reply with no challenge at all.
    if (!ok) {
        if (malformed)
            *malformed = true;
        return false;
    }
    sequence = value;
    seed = fields[2];
    return true;
}

uint64_t OtpCompute(const std::string& seed, const std::string& passPhrase, int sequence,
                    TQOtpDigest digest) {
    // Only ASCII capitals are lowered; other bytes of the seed pass through unchanged.
    std::string lowerSeed = seed;
    for (char& c : lowerSeed)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    uint64_t value = Fold(Digest(lowerSeed + passPhrase, digest));
    // A negative sequence gives zero rounds, so the value is just the folded digest of seed and
    // pass phrase; a sequence of 2 hashes three times in all.
    const int rounds = std::clamp(sequence, 0, kOtpMaxSequence);
    for (int i = 0; i < rounds; ++i)
        value = Fold(Digest(ToBytes(value), digest));
    return value;
}

std::string OtpWords(uint64_t value) {
    // Checksum: the sum of the 32 two-bit pairs of the value, modulo 4; it fills the last two of the
    // 66 bits that the six 11-bit words carry.
    unsigned checksum = 0;
    for (int i = 0; i < 64; i += 2)
        checksum += (value >> i) & 3;
    checksum &= 3;
    const auto& words = Dictionary();
    std::string out;
    for (int i = 0; i < 5; ++i) {
        // Word i takes bits 63-11i down to 53-11i, so the five words use the top 55 bits; for i =
        // 4 that is bits 19 to 9.
        out += words[(value >> (53 - 11 * i)) & 0x7ff];
        out += ' ';
    }
    // The last word joins the low 9 bits with the 2 checksum bits: for value 3, the checksum is 3
    // and the index is (3 << 2) | 3 = 15.
    out += words[((value & 0x1ff) << 2) | checksum];
    return out;
}

std::string_view OtpDictionaryWord(int index) {
    // Out-of-range indices give an empty view instead of touching the table.
    if (index < 0 || index >= 2048)
        return {};
    return Dictionary()[static_cast<size_t>(index)];
}

} // namespace tarnwick
