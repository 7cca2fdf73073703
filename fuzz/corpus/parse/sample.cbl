0000100 IDENTIFICATION DIVISION.                                         ACCTRPT
000200 PROGRAM-ID. ACCTRPT.                                             ACCTRPT
000300 AUTHOR. OSTREVAN SAMPLE.                                         ACCTRPT
000400*----------------------------------------------------------------*
000500* Reads the account master file and prints one report line per   *
000600* account whose balance exceeds its credit limit.                 *
000700*----------------------------------------------------------------*
000800 ENVIRONMENT DIVISION.                                            ACCTRPT
000900 CONFIGURATION SECTION.                                           ACCTRPT
001000 SOURCE-COMPUTER. IBM-370.                                        ACCTRPT
001100 OBJECT-COMPUTER. IBM-370.                                        ACCTRPT
001200 SPECIAL-NAMES.                                                   ACCTRPT
001300     C01 IS TOP-OF-PAGE.                                          ACCTRPT
001400 INPUT-OUTPUT SECTION.                                            ACCTRPT
001500 FILE-CONTROL.                                                    ACCTRPT
001600     SELECT ACCOUNT-FILE ASSIGN TO ACCTMAST                       ACCTRPT
001700         ORGANIZATION IS INDEXED                                  ACCTRPT
001800         ACCESS MODE IS SEQUENTIAL                                ACCTRPT
001900         RECORD KEY IS ACCT-ID                                    ACCTRPT
002000         FILE STATUS IS WS-ACCT-STATUS.                           ACCTRPT
002100     SELECT REPORT-FILE ASSIGN TO RPTOUT                          ACCTRPT
002200         ORGANIZATION IS SEQUENTIAL                               ACCTRPT
002300         FILE STATUS IS WS-RPT-STATUS.                            ACCTRPT
002400 DATA DIVISION.                                                   ACCTRPT
002500 FILE SECTION.                                                    ACCTRPT
002600 FD  ACCOUNT-FILE.                                                ACCTRPT
002700     COPY ACCTREC.                                                ACCTRPT
002800 FD  REPORT-FILE                                                  ACCTRPT
002900     RECORDING MODE IS F.                                         ACCTRPT
003000 01  REPORT-LINE                 PIC X(80).                       ACCTRPT
003100 WORKING-STORAGE SECTION.                                         ACCTRPT
003200 01  WS-ACCT-STATUS              PIC XX VALUE SPACES.             ACCTRPT
003300     88  ACCT-OK                 VALUE '00'.                      ACCTRPT
003400     88  ACCT-EOF                VALUE '10'.                      ACCTRPT
003500 01  WS-RPT-STATUS               PIC XX VALUE SPACES.             ACCTRPT
003600 01  WS-COUNTERS.                                                 ACCTRPT
003700     05  WS-READ-COUNT           PIC 9(7) COMP-3 VALUE ZERO.      ACCTRPT
003800     05  WS-OVER-COUNT           PIC 9(7) COMP-3 VALUE ZERO.      ACCTRPT
003900 01  WS-DATE                     PIC 9(8).                        ACCTRPT
004000 01  WS-FORMATTER                PIC X(8) VALUE 'FMTLINE'.        ACCTRPT
004100     COPY RPTLINE REPLACING ==:PFX:== BY ==WS==.                  ACCTRPT
004200 PROCEDURE DIVISION.                                              ACCTRPT
004300 0000-MAIN SECTION.                                               ACCTRPT
004400 0000-START.                                                      ACCTRPT
004500     PERFORM 1000-INIT                                            ACCTRPT
004600     PERFORM 2000-PROCESS UNTIL ACCT-EOF                          ACCTRPT
004700     PERFORM 9000-FINISH                                          ACCTRPT
004800     STOP RUN.                                                    ACCTRPT
004900 1000-INIT.                                                       ACCTRPT
005000     ACCEPT WS-DATE FROM DATE YYYYMMDD                            ACCTRPT
005100     OPEN INPUT ACCOUNT-FILE                                      ACCTRPT
005200          OUTPUT REPORT-FILE                                      ACCTRPT
005300     INITIALIZE WS-COUNTERS                                       ACCTRPT
005400     MOVE SPACES TO WS-RPT-DETAIL.                                ACCTRPT
005500 2000-PROCESS.                                                    ACCTRPT
005600     READ ACCOUNT-FILE                                            ACCTRPT
005700         AT END SET ACCT-EOF TO TRUE                              ACCTRPT
005800     END-READ                                                     ACCTRPT
005900     IF ACCT-OK                                                   ACCTRPT
006000         ADD 1 TO WS-READ-COUNT                                   ACCTRPT
006100         IF ACCT-BALANCE > ACCT-CREDIT-LIMIT                      ACCTRPT
006200             PERFORM 3000-REPORT                                  ACCTRPT
006300         END-IF                                                   ACCTRPT
006400     END-IF.                                                      ACCTRPT
006500 3000-REPORT.                                                     ACCTRPT
006600     ADD 1 TO WS-OVER-COUNT                                       ACCTRPT
006700     MOVE ACCT-ID TO WS-RPT-ID                                    ACCTRPT
006800     MOVE ACCT-NAME TO WS-RPT-NAME                                ACCTRPT
006900     STRING ACCT-ID DELIMITED BY SIZE                             ACCTRPT
007000            ' OVER LIMIT' DELIMITED BY SIZE                       ACCTRPT
007100            INTO WS-RPT-NOTE                                      ACCTRPT
007200         ON OVERFLOW                                              ACCTRPT
007300            MOVE 'NOTE TRUNCATED' TO WS-RPT-NOTE                  ACCTRPT
007400     END-STRING                                                   ACCTRPT
007500     CALL WS-FORMATTER USING BY REFERENCE WS-RPT-DETAIL           ACCTRPT
007600                             BY CONTENT WS-DATE                   ACCTRPT
007700         ON EXCEPTION                                             ACCTRPT
007800            MOVE 'NO FORMATTER' TO WS-RPT-NOTE                    ACCTRPT
007900     END-CALL                                                     ACCTRPT
008000     WRITE REPORT-LINE FROM WS-RPT-DETAIL.                        ACCTRPT
008100 9000-FINISH.                                                     ACCTRPT
008200     CLOSE ACCOUNT-FILE REPORT-FILE                               ACCTRPT
008300     DISPLAY 'ACCOUNTS READ: ' WS-READ-COUNT                      ACCTRPT
008400     DISPLAY 'OVER LIMIT:    ' WS-OVER-COUNT.                     ACCTRPT
