DROP SCHEMA IF EXISTS plain_sql CASCADE;
CREATE SCHEMA plain_sql;
CREATE TABLE plain_sql.people (id integer, big bigint, amount numeric(10,2), ratio real,
  name text, code varchar(5), fixed char(3), born date, seen timestamp, active boolean, at time);
INSERT INTO plain_sql.people VALUES
  (1, 9007199254740992, 12.34, 0.5, 'Ann', 'abc', 'x', '1960-01-02', '1960-01-01 00:01:00', true, '01:00:00'),
  (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (3, -5, -0.01, 1e10, 'A much longer name', 'de', 'yz', '1959-12-31', '2026-12-18 10:30:00', false, '23:59:59');
CREATE TABLE plain_sql."Quoted Table" (x integer);
CREATE TABLE plain_sql.weird ("has space" integer, "select" text, "Upper" integer);
INSERT INTO plain_sql.weird VALUES (1, 'one', 2);
