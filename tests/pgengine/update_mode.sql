DROP SCHEMA IF EXISTS update_mode CASCADE;
CREATE SCHEMA update_mode;
CREATE TABLE update_mode.outside (x integer);
