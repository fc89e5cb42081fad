DROP SCHEMA IF EXISTS failures CASCADE;
CREATE SCHEMA failures;
CREATE TABLE failures.outside (x integer);
