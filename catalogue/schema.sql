-- The template catalogue "nodata.db": both tables, empty.
-- MOVIE columns are read by position: keep their order.
CREATE TABLE MOVIE (
  movie_id      INTEGER PRIMARY KEY,
  MOVIE_NAME    TEXT,
  MOVIE_PATH    TEXT NOT NULL UNIQUE,
  MOVIE_LENGTH  INTEGER,
  MOVIE_SIZE    INTEGER,
  LAST_DATE     TEXT,
  FILE_DATE     TEXT,
  REGIST_DATE   TEXT,
  SCORE         INTEGER,
  VIEW_COUNT    INTEGER,
  VIEW_DATE     TEXT,
  CONTAINER     TEXT,
  VIDEO         TEXT,
  AUDIO         TEXT,
  RESERVE1      TEXT,
  RESERVE2      TEXT,
  RESERVE3      TEXT,
  RESERVE4      TEXT,
  COMMENT1      TEXT,
  COMMENT2      TEXT,
  COMMENT3      TEXT,
  NOTE          TEXT
);

CREATE TABLE WATCH (
  DIR   TEXT,
  AUTO  TEXT,
  WATCH TEXT,
  SUB   TEXT
);
