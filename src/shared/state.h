// The shared data of one run: every block of case data, trim-dependent geometry, flow solution and
// results, gathered in one State that every routine receives by reference.  Field names and order
// follow the program's block layouts; every field starts at zero (false), as at program start.
//
// Frame: x aft from the mainsail luff, y to leeward, z up from the boom (z = 0 at the boom, the
// deck at the tack at z = -HB).  SI units, angles in radians unless a field says otherwise.
// Station 1 is at the head of a sail, station 31 next to its foot; strip edges 1..32 run likewise.
#pragma once

#include <limits>
#include <memory>

#include "shared/farray.h"
#include "shared/io.h"
#include "shared/polar_splines.h"
#include "optimiser/boxopt_blocks.h"
#include "solver/broyden_work.h"

namespace kvn {

// Heel terms, stability, rig and sail geometry.
struct GEOM {
  double PHI = 0, COSPHI = 0, SINPHI = 0, TANPHI = 0;
  double C2K = 0, S2K = 0, HMS = 0, HMC = 0, HJS = 0, HJC = 0;
  double FRBD = 0, KCOS = 0, GM = 0, W1 = 0, W2 = 0, YCREW = 0, ZBW = 0, BHALF = 0, ZCREW = 0;
  double TDRAFT = 0, SAILI = 0, LJ = 0, SAILJ = 0, LP = 0, SAILP = 0, SAILE = 0;
  double HTACK = 0, HCLEW = 0, HBOOM = 0, HB = 0, DMAST1 = 0, AJIB = 0, AMAIN = 0, LMAST = 0;
  double AWIND = 0, ARJ = 0;
  double B = 0, C = 0, A = 0;  // mainsail chord law c(z) = sqrt(A (B - z)) + C
  double HW = 0, EMHW = 0, CHFIT = 0, BSPAN = 0;
  double ZJHEAD = 0, ZJCLEW = 0, ZTACK = 0, ZC = 0, XTACK = 0, XLC = 0, XJHEAD = 0, XFOOT = 0;
  double CFS = 0, SFS = 0, SLOPE = 0, LTOP = 0, ZTOP = 0, SHEETA = 0, TAPERM = 0;
  double TWCJ = 0, TWCM = 0;
  int CAMDIS = 0;
  double FOOTJ = 0, ZHEAD = 0, BOOM = 0, XSHEET = 0, YSHEET = 0, JNY = 0;
  int JPROF = 0;
  int NCLEW = 0;
};

// Spanwise tables, station and strip-edge heights, reference and solved circulations.
struct SPAN {
  FArray<double, 0, 32> COSK;
  Edge COSM;
  Edge GAM0M;
  Circ CIR0M;
  Edge GAM0J;
  Circ CIR0J;
  Station XI, ZM;
  Edge ZMB;
  Station DZM, XJ, ZJ;
  Edge XJB, ZJB;
  Station DXJ, DZJ;
  Circ GAMM, GAMJ;
  Station VM, VJ;
};

// Physical constants, case values, spreader data and flags, mast diameters, cambers, forces.
struct CONST {
  double PI = 0, DEG = 0, EPS = 0, GRAV = 0, RHO = 0, VBC = 0, VBS = 0, NU = 0, FREF = 0, AWA = 0;
  double HDECK = 0, TC = 0, LOA = 0, LWL = 0, VB = 0, X1MAX = 0, ZAWIND = 0;
  double XSPR1 = 0, XSPR2 = 0, YSPR = 0, ZSPR = 0, TWA = 0;
  int ISPR = 0;
  bool LFLAG = false, LWHISK = false;
  FArray<double, 0, 32> DM;
  double DMSPR = 0, DMAST2 = 0;
  Station CAMBM, CAMBJ;
  double FX = 0, FY = 0, HM = 0, PENALTY = 0, FYGAP = 0, FXHULL = 0, FYHULL = 0, FXSAIL = 0,
         FYSAIL = 0;
};

// Hull and keel constants of the hull resistance, leeway, windage and deck outline.
struct HULL {
  double BTC = 0, TCT = 0, ZCLR = 0, FN = 0, TAPERK = 0, QT2 = 0, QAL = 0, RF = 0;
  double DELLIK = 0, DELTA = 0, CLK1 = 0, CLK2 = 0, HWX = 0, HWY = 0, XBOW = 0;
  // Deck half-breadth y(x): the cubic ((DECKA x + DECKB) x + DECKC) x + DECKD from the bow to
  // XBMAX, held at BHALF aft of XBMAX.
  double DECKA = 0, DECKB = 0, DECKC = 0, DECKD = 0;
  // x of the maximum beam.  The case reader always sets it; a deck set up by other means follows
  // its cubic everywhere until XBMAX is set.
  double XBMAX = std::numeric_limits<double>::infinity();
  double CM = 0;
};

// True-wind profile (a 17-point rational spline over the height above the water) and scales.
struct WIND {
  double TWS = 0;
  FArray<double, 1, 17> ZW;
  FArrayN<double, Range<1, 4>, Range<1, 17>> CW;
  FArray<double, 1, 17> PW;
  double STWA = 0, CTWA = 0;
  int NJDECK = 0;
  double VSCALE = 0;
};

// Trim vector, flow solution with its warm-start copies, best point and spike bookkeeping.
struct TRIM {
  Vec4 X;
  Sol XSOL, XSAVE, XHEEL;
  double PHIBST = 0, FBEST = 0, FXR = 0, PHI0 = 0;
  FArray<double, 1, 11> CAMPAR;
  bool PRTLIN = false;
  double X3MIN = 0, X4MIN = 0;
  int ISPMIN = 0, NCALL = 0, SPKMAX = 0;
};

struct XBOUND {
  Vec4 U, L;
};

// Trim-dependent shape of the mainsail.
struct SHAPEM {
  Vec3 PLNM;
  double TWMA = 0, TWMB = 0, TWMC = 0, TWMMID = 0, TWMTOP = 0;
  Vec3 LPM;
  FArray<double, 1, 2> HDM;
};

// Trim-dependent shape of the headsail.
struct SHAPEJ {
  Vec3 PLNJ;
  double TWJA = 0, TWJB = 0, TWJC = 0, TWJTOP = 0;
  Vec3 LPJ;
  double CSFOOT = 0;
  Vec4 CAMC;
  FArray<double, 1, 2> CAML;
  double DCLEW = 0, DJCUR = 0;
  Vec3 CLEW;
};

// Mainsail strip data.
struct STRIPM {
  Station REM, THETAM, DCM, KLIFTM, TRMULM;
  double UMAXM = 0, WMAXM = 0;
  Station CHORDM;
  double ASPRM = 0;
  Station VAWM, U0M, W0M, SLOTM;
};

// Mainsail vortex lattice with mirror images (edge arrays; control points per station).
struct VORTM {
  Edge TEXM, TEYM, TEZM, BVXM, BVYM, BVZM, TEYMI, TEZMI, BVYMI, BVZMI;
  Edge TSXM, TSYM, TSZM, TSYMI, TSZMI, CPXM, CPYM, CPZM, NYM, NXM, UCXM, UCYM, UCZM;
};

struct SWEEPM {
  Station CSWM, SNPM, TNPM, EXPM, OMNM;
};

struct FLOWM {
  Station SPANF, UMX, UMY, UMZ, NMX, NMY, AREAM, CAM, SAM;
  double SINX1 = 0, COSX1 = 0, SINTOP = 0, COSTOP = 0, MIRM = 0, YDECKJ = 0, ZCL = 0, AFRONT = 0;
  double KOVJ = 0, YFOOTJ = 0, XLE = 0, YLE = 0, ZLE = 0, XB3 = 0, YB3 = 0, RB3 = 0, RLE = 0;
  double DXLE = 0, DZLE = 0, KOVM = 0;
  // Headsail foot polyline: clew, leech points of the stations cut by the foot, foot edge, tack
  // (34 - NCLEW points).  Room for every station being cut, so no trim can overrun it.
  FArray<double, 1, 34> FPX, FPY, FPZ;
  double XSHR = 0, YSHR = 0, ZSHR = 0, YCHP = 0, XCHP = 0;
  double FFM = 0, FFJ = 0;
};

// Headsail strip data.
struct STRIPJ {
  Station REJ, AREAJ, CHORDJ, VAWJ, U0J, W0J;
  double UMAXJ = 0, WMAXJ = 0;
  Station KLIFTJ, TRMULJ, SLOTJ;
};

struct VORTJ {
  Edge TEXJ, TEYJ, TEZJ, BVXJ, BVYJ, BVZJ, TEYJI, TEZJI, BVYJI, BVZJI;
  Edge TSXJ, TSYJ, TSZJ, TSYJI, TSZJI, CPXJ, CPYJ, CPZJ, NXJ, NYJ, NZJ, UCXJ, UCYJ, UCZJ;
};

struct SWEEPJ {
  Station CSWJ, LAMJ, SNPJ, TNPJ, EXPJ, OMNJ;
};

struct FLOWJ {
  Station UJX, UJY, UJZ, NJX, NJY, NJZ;
  double CGAPJ = 0;
  Station CAJ, SAJ;
  double RJ1 = 0, RJ2 = 0, RJ3 = 0, MIRJ = 0;
};

// The 16 influence matrices (31 control points x 32 sources), per unit vortex strength.
struct AICM {
  Aic AMMTW, AMMTU, AMJTW, AMJTU, AMMBW, AMMBU, AMJBW, AMJBU;
  Aic AJMTW, AJMTU, AJJTW, AJJTU, AJMBW, AJMBU, AJJBW, AJJBU;
};

// Section results of the force stage.
struct SECRES {
  Station ALFM, ALFJ, CLM, CDM, CLJ, CDJ;
};

// Everything one run shares.  Large (a few MB with the solver's work space): create it with
// make_state() rather than on the stack.
struct State {
  GEOM geom;
  SPAN span;
  CONST cnst;
  HULL hull;
  WIND wind;
  TRIM trim;
  XBOUND xbound;
  SHAPEM shapem;
  SHAPEJ shapej;
  STRIPM stripm;
  VORTM vortm;
  SWEEPM sweepm;
  FLOWM flowm;
  STRIPJ stripj;
  VORTJ vortj;
  SWEEPJ sweepj;
  FLOWJ flowj;
  AICM aicm;
  SECRES secres;
  PolarSplines spl;      // spline fits of the section polars, filled once at start-up
  BroydenWork broyden;   // fixed work space of the Broyden solver
  BoxoptBlocks box;      // the optimiser's own blocks and work data
  Io io;                 // console and files of the run
};

inline std::unique_ptr<State> make_state() { return std::make_unique<State>(); }

}  // namespace kvn
